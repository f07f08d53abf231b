#pragma once

#include <memory>

// What the application model needs of the login item: register the app to
// start at login once, by default (the login item remembers that it did).
class LoginItemDefaulting {
public:
    virtual ~LoginItemDefaulting();

    virtual void applyDefaultOnce() = 0;

    // Does nothing, until the login item lands.
    static std::shared_ptr<LoginItemDefaulting> inactive();
};
