#pragma once

#include <QString>

class UserDefaults;

#include <memory>
#include <optional>

// What the application model needs of the AI services: whether a
// language-model client can be built (an AI server address is configured),
// and telling the AI session holder which Google account is signed in.
class AISessions {
public:
    virtual ~AISessions();

    virtual bool hasClient() const = 0;
    // The signed-in address, or none on sign-out.
    virtual void setSignedIn(const std::optional<QString> &email) = 0;

    // The app's own: a client from the settings' AI server address, and the
    // process-wide AI session holder (ManagedAI).
    static std::shared_ptr<AISessions> system(const UserDefaults &defaults);
};
