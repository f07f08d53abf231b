#pragma once

#include <QString>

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

    // No AI server, until the AI services land.
    static std::shared_ptr<AISessions> inactive();
};
