#pragma once

#include "Platform/ColorSchemeSource.h"

#include <QColor>
#include <QObject>

#include <optional>

class DesktopSettingsPortal;

// The colour scheme from the desktop portal's org.freedesktop.appearance
// "color-scheme" (1 dark, 2 light, 0 no preference), followed live through
// its change signal. With no portal or no preference the application
// palette's window colour decides, and palette changes are followed.
class PortalColorSchemeSource final : public QObject, public ColorSchemeSource {
    Q_OBJECT
public:
    PortalColorSchemeSource();
    ~PortalColorSchemeSource() override;

    Scheme current() const override { return m_scheme; }
    void start(Handler handler) override;

    // The scheme for a portal value (absent when there is no portal) and the
    // palette's window colour.
    static Scheme resolve(std::optional<uint> portalValue, const QColor &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    std::unique_ptr<DesktopSettingsPortal> m_portal;
    std::optional<uint> m_portalValue;
    Scheme m_scheme = Scheme::light;
    Handler m_handler;
};
