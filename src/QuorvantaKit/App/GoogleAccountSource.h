#pragma once

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The stored Google credential as the application model reads it at start-up.
class GoogleAccountSource {
public:
    virtual ~GoogleAccountSource();

    // Reads the stored credential (off the main thread); the queries below
    // answer "signed out" until it has ended.
    virtual QCoro::Task<void> load() = 0;
    virtual bool isSignedIn() const = 0;
    virtual std::optional<QString> email() const = 0;
    virtual QSet<QString> scopes() const = 0;

    // The one Google account of the app (GoogleAuth::shared()).
    static std::shared_ptr<GoogleAccountSource> system();
};
