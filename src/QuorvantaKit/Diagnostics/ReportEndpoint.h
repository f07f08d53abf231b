#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where reports go, read from the build's endpoint value: an address
// "https://<key>@<host>/<path>". The key, when present, travels in a header,
// never in the address. Reports leave the machine over HTTPS only; plain HTTP
// is accepted for the loopback interface alone (local test servers).
struct ReportEndpoint {
    QUrl url; // without user information
    QString key;

    bool operator==(const ReportEndpoint &) const = default;

    // Absent for a blank value, an address that does not parse, another scheme,
    // plain HTTP to a host other than the loopback interface, or no host.
    static std::optional<ReportEndpoint> parse(const QString &dsn);
};
