/*
 * Keeps a plain-text label's foreground in step with the theme: the constructor, both setters and
 * the theme's change signal all lead to applyColor, which looks up the stored name or calls the
 * stored function afresh.
 */
#include "Views/Settings/ThemedLabel.h"

ThemedLabel::ThemedLabel(const QString &text, Theme::Color color, qreal size, QFont::Weight weight, QWidget *parent)
    : QLabel(text, parent), m_color(color)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(size, weight));
    applyColor();
    connect(&Theme::shared(), &Theme::changed, this, &ThemedLabel::applyColor);
}

void ThemedLabel::setColorName(Theme::Color color)
{
    m_color = color;
    // Otherwise the fixed colour would still win in applyColor.
    m_fixed = nullptr;
    applyColor();
}

void ThemedLabel::setFixedColor(std::function<QColor()> color)
{
    m_fixed = std::move(color);
    applyColor();
}

void ThemedLabel::applyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_fixed ? m_fixed() : Theme::shared().color(m_color));
    setPalette(p);
}
