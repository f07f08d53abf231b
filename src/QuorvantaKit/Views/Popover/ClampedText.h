#pragma once

#include "Presentation/Theme.h"

#include <QWidget>

// Plain text wrapped to the widget's width in at most `maxLines` lines (0: as
// many as it needs), the last shown line elided when the text goes on. Its
// height follows its width, so a layout gives it exactly the lines it shows.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QString &text, const QFont &font, Theme::Color color, int maxLines = 0, qreal extraLeading = 0,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(Theme::Color color);
    // The lines drawn at the current width, the last one elided when the text goes on.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line {
        QString text;
        qreal y;
        qsizetype start;
    };
    QList<Line> lines(qreal width, bool *clamped = nullptr) const;
    qreal lineHeight() const;

    QString m_text;
    QFont m_font;
    Theme::Color m_color;
    int m_maxLines;
    qreal m_extraLeading;
};
