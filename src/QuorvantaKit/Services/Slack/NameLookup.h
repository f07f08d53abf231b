#pragma once

#include <QString>

namespace Slack {

// The outcome of looking up the name of one Slack user id.
struct NameLookup {
    enum class Kind { name, notFound, failed };

    Kind kind = Kind::failed;
    QString name; // set for Kind::name

    static NameLookup found(QString name) { return NameLookup{Kind::name, std::move(name)}; }
    static NameLookup notFound() { return NameLookup{Kind::notFound, {}}; }
    static NameLookup failed() { return NameLookup{Kind::failed, {}}; }

    bool operator==(const NameLookup &) const = default;
};

} // namespace Slack
