/*
 * Keeps the current colour scheme from two inputs, the portal's setting and the palette's window
 * colour. The constructor reads both, so current() is valid before start(). After start(), portal
 * changes and palette events both lead to update(), which resolves them again and calls the
 * handler only on a real change.
 */
#include "Platform/PortalColorSchemeSource.h"

#include "Platform/DesktopSettingsPortal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

std::optional<uint> asScheme(const std::optional<QVariant> &value)
{
    bool ok = false;
    // A missing value or one that is no number becomes nullopt, so the palette decides.
    const uint scheme = value ? value->toUInt(&ok) : 0;
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

QColor windowColor()
{
    // Without a GUI application there is no palette to ask; white then resolves to light.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::palette().color(QPalette::Window)
                                                                          : QColor(Qt::white);
}
} // namespace

PortalColorSchemeSource::PortalColorSchemeSource() : m_portal(std::make_unique<DesktopSettingsPortal>())
{
    m_portalValue = asScheme(m_portal->read(appearance, colorScheme));
    m_scheme = resolve(m_portalValue, windowColor());
}

PortalColorSchemeSource::~PortalColorSchemeSource()
{
    // The application object may already be gone when this runs.
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void PortalColorSchemeSource::start(Handler handler)
{
    m_handler = std::move(handler);
    m_portal->watch([this](const QString &ns, const QString &key, const QVariant &value) {
        if (ns != appearance || key != colorScheme)
            return;
        m_portalValue = asScheme(value);
        update();
    });
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ColorSchemeSource::Scheme PortalColorSchemeSource::resolve(std::optional<uint> portalValue, const QColor &window)
{
    if (portalValue == 1u)
        return Scheme::dark;
    if (portalValue == 2u)
        return Scheme::light;
    // Lightness runs from 0 to 255: #303030 gives 48, dark, and #efefef gives 239, light. A portal
    // value other than 1 or 2 ends here too.
    return window.lightness() < 128 ? Scheme::dark : Scheme::light;
}

bool PortalColorSchemeSource::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The base filter returns false, so the palette event still reaches the application.
    return QObject::eventFilter(watched, event);
}

void PortalColorSchemeSource::update()
{
    const Scheme scheme = resolve(m_portalValue, windowColor());
    // While the portal says 1 or 2, palette changes stop here, because resolve() ignores the
    // window colour.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    if (m_handler)
        m_handler(scheme);
}
