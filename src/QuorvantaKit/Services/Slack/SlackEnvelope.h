#pragma once

#include <QString>

#include <optional>

class JSONReader;

// The two members every Slack Web API answer carries: "ok" (required, a
// Boolean) and "error" (Slack's error code, optional).
struct SlackEnvelope {
    bool ok = false;
    std::optional<QString> error;

    bool operator==(const SlackEnvelope &) const = default;

    static SlackEnvelope fromJSON(const JSONReader &reader);
};
