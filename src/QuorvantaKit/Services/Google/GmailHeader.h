#pragma once

#include "Support/JSONReader.h"

#include <QString>

// One MIME header of a Gmail message part. Both members are required: a
// header without either makes the whole message fail to decode.
struct GmailHeader {
    QString name;
    QString value;

    bool operator==(const GmailHeader &) const = default;

    static GmailHeader fromJSON(const JSONReader &json);
};
