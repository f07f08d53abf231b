#pragma once

#include "App/LoginItemDefaulting.h"

// The login item of the running copy: its XDG autostart file, with the
// once-only default remembered in the app's settings.
class AutostartLoginItem final : public LoginItemDefaulting {
public:
    void applyDefaultOnce() override;
    // On only while the autostart file exists and the desktop has not switched it off.
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
};
