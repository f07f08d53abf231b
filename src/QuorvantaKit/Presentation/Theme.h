#pragma once

#include "Platform/ColorSchemeSource.h"
#include "Platform/ReducedMotionSource.h"

#include <QColor>
#include <QFont>
#include <QObject>

#include <memory>

// The interface's look in one place: the named system colours with a light
// and a dark value each, resolved for the desktop's colour scheme; the fonts
// at the interface's sizes (one size unit is one logical pixel); and whether
// animations may run. Views read it when they paint and repaint on `changed`.
class Theme final : public QObject {
    Q_OBJECT
public:
    using Scheme = ColorSchemeSource::Scheme;

    enum class Color {
        red,
        orange,
        yellow,
        green,
        blue,
        purple,
        pink,
        teal,
        indigo,
        brown,
        gray,
        // Text: the primary, secondary and tertiary label colours.
        label,
        secondaryLabel,
        tertiaryLabel,
        separator,
        windowBackground,
        controlBackground,
        // The accent of links and the countdown: the blue of the scheme.
        accent,
    };

    // The one theme of the process. It shows the light scheme with motion on
    // until sources are given.
    static Theme &shared();

    // The value of a colour in a scheme.
    static QColor color(Color color, Scheme scheme);
    // The value of a colour in the current scheme.
    QColor color(Color color) const { return Theme::color(color, m_scheme); }
    // A colour of the current scheme at an opacity (0 to 1) times its own.
    QColor color(Color color, qreal opacity) const;

    Scheme scheme() const { return m_scheme; }
    bool isDark() const { return m_scheme == Scheme::dark; }
    // True when the desktop asks for reduced motion: no animations then. The
    // motion source is read, and followed from then on, when this is first
    // asked: reading the desktop's setting is slow and nothing animates
    // before a view asks.
    bool reduceMotion() const;

    // Follows the given sources from now on (the desktop's at launch, fakes in tests).
    void setSources(std::unique_ptr<ColorSchemeSource> scheme, std::unique_ptr<ReducedMotionSource> motion);
    // Follows the desktop's own colour scheme and motion setting.
    void useDesktopSources();
    // Sets the values directly, for the screenshot harness and tests.
    void setScheme(Scheme scheme);
    void setReduceMotion(bool reduce);

    // The system font at `size` logical pixels and the given weight.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal);

signals:
    // The colour scheme changed: everything drawn with the theme redraws.
    void changed();
    void reduceMotionChanged(bool reduce);

private:
    Theme() = default;

    void followMotion() const;

    Scheme m_scheme = Scheme::light;
    mutable bool m_reduceMotion = false;
    mutable bool m_motionFollowed = false;
    std::unique_ptr<ColorSchemeSource> m_schemeSource;
    std::unique_ptr<ReducedMotionSource> m_motionSource;
};
