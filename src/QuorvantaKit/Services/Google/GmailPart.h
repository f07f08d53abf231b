#pragma once

#include "Services/Google/GmailHeader.h"

#include <optional>
#include <vector>

// One node of a Gmail message's MIME tree; every member is optional and the
// tree nests to any depth.
struct GmailPart {
    // The part's content: base64url text, with or without padding.
    struct Body {
        std::optional<QString> data;

        bool operator==(const Body &) const = default;
        static Body fromJSON(const JSONReader &json);
    };

    std::optional<QString> mimeType;
    std::optional<QString> filename;
    std::optional<std::vector<GmailHeader>> headers;
    std::optional<Body> body;
    std::optional<std::vector<GmailPart>> parts;

    bool operator==(const GmailPart &) const = default;

    static GmailPart fromJSON(const JSONReader &json);
};
