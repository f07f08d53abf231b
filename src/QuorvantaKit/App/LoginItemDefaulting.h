#pragma once

#include <memory>

// What the application model and the settings window need of the login item:
// register the app to start at login once, by default (the login item
// remembers that it did), and the switch the user flips afterwards.
class LoginItemDefaulting {
public:
    virtual ~LoginItemDefaulting();

    virtual void applyDefaultOnce() = 0;

    // Whether the app is registered and switched on to start at login now.
    virtual bool isEnabled() const;
    // Registers (true) or unregisters (false) the app; throws an Error whose
    // description is shown to the user when the desktop refuses.
    virtual void setEnabled(bool enabled);

    // Does nothing: where no login item is given (tests, tools).
    static std::shared_ptr<LoginItemDefaulting> inactive();
};
