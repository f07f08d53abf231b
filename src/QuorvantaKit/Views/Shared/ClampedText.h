#pragma once

#include "Presentation/Theme.h"

#include <QWidget>

// Plain text wrapped to the widget's width in at most `maxLines` lines (0: as
// many as it needs), the last shown line ending in an ellipsis when the text
// goes on. A line break in the text starts a new line. Its height follows its
// width, so a layout gives it exactly the lines it shows.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QString &text, const QFont &font, Theme::Color color = Theme::Color::label, int maxLines = 0,
                qreal extraLeading = 0, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // 0: every line shows.
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    void setColor(Theme::Color color);
    // The lines drawn at the current width, the last one elided when the text goes on.
    QStringList shownLines() const;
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
    Theme::Color m_color;
    int m_maxLines;
    qreal m_extraLeading;
};
