#pragma once

#include <QString>

#include <memory>

// What the application model needs of the updater: when the network returns,
// a check that failed offline is retried now.
class UpdateRetrying {
public:
    virtual ~UpdateRetrying();

    // trigger names the cause, e.g. "network"; nothing when no retry is pending.
    virtual void retryOffline(const QString &trigger) = 0;

    // Retries nothing: where no updater is given (tests, copies that do not
    // update themselves).
    static std::shared_ptr<UpdateRetrying> inactive();
};
