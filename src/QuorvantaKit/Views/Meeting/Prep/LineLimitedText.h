#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

// Plain text that wraps to the widget's width, limited to a number of lines
// (the last one ending in an ellipsis when cut) or unlimited. Its height
// follows its width.
class LineLimitedText : public QWidget {
    Q_OBJECT
public:
    LineLimitedText(const QString &text, const QFont &font, qreal lineSpacing = 0, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Absent: every line shows.
    void setMaxLines(std::optional<int> lines);
    std::optional<int> maxLines() const { return m_maxLines; }
    // Absent: the theme's label colour.
    void setColor(std::optional<QColor> color);
    // Whether the text is cut at the current width.
    bool isTruncated() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Laid {
        QStringList lines;
        bool truncated = false;
    };
    Laid lay(qreal width) const;
    qreal lineHeight() const;

    QString m_text;
    QFont m_font;
    qreal m_lineSpacing;
    std::optional<int> m_maxLines;
    std::optional<QColor> m_color;
};
