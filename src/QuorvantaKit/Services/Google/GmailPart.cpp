/*
 * Turns a message payload into a tree of parts, calling itself for each nested part. Errors are
 * not caught here, so one malformed header or child fails the whole tree.
 */
#include "Services/Google/GmailPart.h"

GmailPart::Body GmailPart::Body::fromJSON(const JSONReader &json)
{
    json.toObject(); // a body given as another JSON type fails here
    return Body{json.optionalString(QStringLiteral("data"))};
}

GmailPart GmailPart::fromJSON(const JSONReader &json)
{
    GmailPart part;
    part.mimeType = json.optionalString(QStringLiteral("mimeType"));
    part.filename = json.optionalString(QStringLiteral("filename"));
    if (const auto headers = json.optionalArray(QStringLiteral("headers"))) {
        // Created before the loop so that an empty array stays distinct from a missing member;
        // "parts" below is treated alike.
        part.headers.emplace();
        for (const auto &header : *headers)
            part.headers->push_back(GmailHeader::fromJSON(header));
    }
    if (const auto body = json.optional(QStringLiteral("body")))
        part.body = Body::fromJSON(*body);
    if (const auto parts = json.optionalArray(QStringLiteral("parts"))) {
        part.parts.emplace();
        for (const auto &child : *parts)
            part.parts->push_back(GmailPart::fromJSON(child));
    }
    return part;
}
