#pragma once

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// The conference attached to a calendar event.
struct GCalConferenceData {
    // One way to join the conference ("video", "phone", "more", ...).
    struct EntryPoint {
        std::optional<QString> entryPointType;
        std::optional<QString> uri;

        bool operator==(const EntryPoint &) const = default;
        static EntryPoint fromJSON(const JSONReader &reader);
    };

    std::optional<std::vector<EntryPoint>> entryPoints;

    bool operator==(const GCalConferenceData &) const = default;
    static GCalConferenceData fromJSON(const JSONReader &reader);
};
