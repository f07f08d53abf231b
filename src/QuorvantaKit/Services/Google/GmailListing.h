#pragma once

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// One page of the Gmail message list: the ids of the messages found and
// Gmail's estimate of how many there are in all.
struct GmailListing {
    struct Ref {
        QString id;
    };
    std::optional<std::vector<Ref>> messages;
    std::optional<qint64> resultSizeEstimate;

    static GmailListing fromJSON(const JSONReader &json);
};
