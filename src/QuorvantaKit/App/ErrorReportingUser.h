#pragma once

#include <QString>

#include <memory>
#include <optional>

// What the application model needs of error reporting: the signed-in account
// as the reporting user (the reporter keeps only a reference of the address).
class ErrorReportingUser {
public:
    virtual ~ErrorReportingUser();

    // The address, or none to clear the user; nothing while reporting is off.
    virtual void setUser(const std::optional<QString> &email) = 0;

    // The app's own error reporting.
    static std::shared_ptr<ErrorReportingUser> system();
};
