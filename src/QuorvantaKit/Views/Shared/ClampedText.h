#pragma once

#include "Presentation/Theme.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

// Plain text in the theme's colours, wrapped at word boundaries to the
// widget's width in at most `maxLines` lines, the last shown line cut with an
// ellipsis when the text goes on. Two shapes share the drawing:
//
// - a paragraph text (the constructor): every line break starts a new line,
//   0 lines means as many as it needs, a cut text ends in " …", and it asks
//   for its natural width (at most 320). Its height follows its width, so a
//   layout gives it exactly the lines it shows.
// - a meeting line (meetingLine()): the time, title and second lines of the
//   meeting views. It asks for its whole width but gives way down to a few
//   characters, so a long title never pushes a row wider; one line reads line
//   breaks as spaces; the last line carries the rest of the text, cut only
//   where it does not fit.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QString &text, const QFont &font, Theme::Color color = Theme::Color::label, int maxLines = 0,
                qreal extraLeading = 0, QWidget *parent = nullptr);
    // A line of the meeting views (at least one line).
    static ClampedText *meetingLine(const QString &text, const QFont &font, Theme::Color color, int maxLines = 1,
                                    QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // 0: every line shows (paragraph texts only).
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    void setColor(Theme::Color color, qreal opacity = 1.0);
    // A colour outside the theme's names (the user-note colour); follows no scheme change.
    void setFixedColor(const QColor &color);

    // The lines drawn at a width, the last one cut with an ellipsis when the text goes on.
    QStringList linesAt(int width) const;
    // The lines drawn at the current width.
    QStringList shownLines() const { return linesAt(width()); }
    // Whether the text is cut at the current width.
    bool isTruncated() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Shape { paragraphs, meetingLine };
    struct Laid {
        QStringList lines;
        bool truncated = false;
    };
    ClampedText(Shape shape, const QString &text, const QFont &font, Theme::Color color, int maxLines,
                qreal extraLeading, QWidget *parent);
    Laid lay(qreal width) const;
    Laid layParagraphs(qreal width) const;
    Laid layMeetingLine(qreal width) const;
    qreal lineHeight() const;

    Shape m_shape;
    QString m_text;
    QFont m_font;
    Theme::Color m_color;
    qreal m_opacity = 1.0;
    std::optional<QColor> m_fixed;
    int m_maxLines;
    qreal m_extraLeading;
};
