#include "Presentation/Theme.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

#include <array>

namespace {

// Nothing but a resolution: what a font is made for.
class ResolutionOnly final : public QPaintDevice {
public:
    explicit ResolutionOnly(int dpi) : m_dpi(dpi) {}
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    int m_dpi;
};

struct Pair {
    QColor light;
    QColor dark;
};

QColor rgba(int r, int g, int b, qreal a = 1.0)
{
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, float(a));
}

// Our own values, chosen to read well on the window backgrounds below:
// the dark values are lighter and a little more saturated.
const std::array<Pair, 18> &table()
{
    static const std::array<Pair, 18> pairs = {{
        {rgba(228, 58, 52), rgba(255, 92, 84)},       // red
        {rgba(240, 140, 0), rgba(255, 163, 51)},      // orange
        {rgba(240, 192, 0), rgba(255, 214, 51)},      // yellow
        {rgba(40, 160, 70), rgba(64, 208, 98)},       // green
        {rgba(24, 112, 240), rgba(72, 152, 255)},     // blue
        {rgba(154, 72, 214), rgba(192, 124, 245)},    // purple
        {rgba(232, 64, 120), rgba(255, 106, 154)},    // pink
        {rgba(38, 164, 182), rgba(90, 206, 220)},     // teal
        {rgba(90, 90, 212), rgba(132, 132, 255)},     // indigo
        {rgba(154, 118, 82), rgba(184, 146, 108)},    // brown
        {rgba(140, 140, 146), rgba(152, 152, 158)},   // gray
        {rgba(28, 28, 32), rgba(242, 242, 246)},      // label
        {rgba(28, 28, 32, 0.62), rgba(242, 242, 246, 0.62)}, // secondaryLabel
        {rgba(28, 28, 32, 0.36), rgba(242, 242, 246, 0.36)}, // tertiaryLabel
        {rgba(0, 0, 0, 0.12), rgba(255, 255, 255, 0.14)},    // separator
        {rgba(246, 246, 248), rgba(36, 36, 40)},      // windowBackground
        {rgba(255, 255, 255), rgba(46, 46, 51)},      // controlBackground
        {rgba(24, 112, 240), rgba(72, 152, 255)},     // accent
    }};
    return pairs;
}
} // namespace

Theme &Theme::shared()
{
    static Theme *theme = new Theme;
    return *theme;
}

QColor Theme::color(Color color, Scheme scheme)
{
    const Pair &pair = table()[static_cast<size_t>(color)];
    return scheme == Scheme::dark ? pair.dark : pair.light;
}

QColor Theme::color(Color color, qreal opacity) const
{
    QColor c = Theme::color(color, m_scheme);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

void Theme::setSources(std::unique_ptr<ColorSchemeSource> scheme, std::unique_ptr<ReducedMotionSource> motion)
{
    m_schemeSource = std::move(scheme);
    m_motionSource = std::move(motion);
    m_motionFollowed = false;
    if (m_schemeSource) {
        setScheme(m_schemeSource->current());
        m_schemeSource->start([this](Scheme s) { setScheme(s); });
    }
}

bool Theme::reduceMotion() const
{
    if (m_motionSource && !m_motionFollowed)
        followMotion();
    return m_reduceMotion;
}

void Theme::followMotion() const
{
    m_motionFollowed = true;
    m_reduceMotion = m_motionSource->reduceMotion();
    // The handler changes the theme's state, as a change of the desktop's setting does.
    Theme *self = const_cast<Theme *>(this);
    m_motionSource->start([self](bool reduce) { self->setReduceMotion(reduce); });
}

void Theme::useDesktopSources()
{
    setSources(makeSystemColorSchemeSource(), makeSystemReducedMotionSource());
}

void Theme::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit changed();
}

void Theme::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

QFont Theme::font(qreal size, QFont::Weight weight)
{
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
    // Logical pixels to points at the logical 96 dpi Qt scales from, so a
    // size keeps its fraction (a pixel size can only be whole).
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    // A font keeps the resolution it was made at, and text measured or laid
    // out without a widget (font metrics, a text layout) takes its size from
    // it, while a widget draws at its screen's. Some platforms (Qt's Wayland
    // one) make the application's font before they know the first screen,
    // at another resolution: such text came out a pixel larger than the same
    // text drawn by a widget. Made for the screen's, both agree.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const ResolutionOnly device(qRound(screen->logicalDotsPerInchY()));
        return QFont(font, &device);
    }
    return font;
}
