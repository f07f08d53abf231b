#pragma once

#include "Models/MeetingProvider.h"

#include "Views/Shared/HoverButton.h"

#include <QColor>

#include <functional>
#include <optional>

class QFontMetricsF;

// A capsule button with an icon and a title: `prominent` fills the capsule
// with a colour and draws white, `subtle` tints it faintly with the primary
// colour and draws in the primary colour. A branded video service's badge
// (inverted) stands in for the icon when a provider with a brand colour is given.
class PillButton : public HoverButton {
    Q_OBJECT
public:
    struct Style {
        // Absent: subtle.
        std::optional<QColor> prominent;
        static Style filled(const QColor &color) { return {color}; }
        static Style subtle() { return {}; }
    };

    PillButton(const QString &title, const QString &systemImage, Style style,
               std::optional<MeetingProvider> provider = std::nullopt, std::function<void()> action = {},
               QWidget *parent = nullptr);

    QString title() const { return text(); }
    // The title as drawn at the button's width.
    QString shownTitle() const;
    // Whether the service badge stands in for the icon.
    bool showsBadge() const;

    // A shrinkable pill gives up width when its row is short of room. Only
    // `part` of its title (a service's name) is cut, with "…", the words
    // around it stay, in whatever order a language puts them ("Join Google
    // M…", "Google M… 참여"), down to "Join …". An empty part: not shrinkable.
    void setShrinkable(const QString &part);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // The icon's width; for a pill without icon, minus the gap after it, so both go.
    qreal iconWidth() const;
    // The title as drawn in `width`: whole, or with its shrinkable part cut.
    QString fittedTitle(const QFontMetricsF &metrics, qreal width) const;

    QString m_systemImage;
    Style m_style;
    std::optional<MeetingProvider> m_provider;
    QString m_shrinkable;
};
