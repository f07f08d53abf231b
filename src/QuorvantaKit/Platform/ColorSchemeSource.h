#pragma once

#include <functional>
#include <memory>

// The desktop's colour scheme: light or dark. The handler runs on the thread
// that called start(), with the new scheme, each time the scheme changes.
class ColorSchemeSource {
public:
    enum class Scheme { light, dark };
    using Handler = std::function<void(Scheme)>;

    virtual ~ColorSchemeSource();
    // The scheme now; valid before start().
    virtual Scheme current() const = 0;
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (PortalColorSchemeSource).
std::unique_ptr<ColorSchemeSource> makeSystemColorSchemeSource();
