#pragma once

#include "Presentation/Theme.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>

// A text of the meeting views drawn in the theme's colours: at most
// `maxLines` lines, wrapped at word boundaries, the last line cut with an
// ellipsis when the text needs more room. It asks for its whole width but
// gives way down to a few characters, so long titles never push a row wider.
class MeetingText : public QWidget {
    Q_OBJECT
public:
    MeetingText(const QString &text, QFont font, Theme::Color color, int maxLines = 1, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(Theme::Color color, qreal opacity = 1.0);
    // A colour outside the theme's names (the user-note colour); follows no scheme change.
    void setFixedColor(const QColor &color);
    int maxLines() const { return m_maxLines; }

    // The lines drawn at a width: wrapped, at most maxLines, the last one elided.
    QStringList linesAt(int width) const;
    // Whether the text is cut at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    Theme::Color m_color;
    qreal m_opacity = 1.0;
    std::optional<QColor> m_fixed;
    int m_maxLines;
};
