/*
 * Holds the decoded form of a directory page, with std::optional marking what the JSON left out.
 */
#pragma once

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// One page of the People API directory listing (only the members read).
struct DirectoryPage {
    // `primary` itself may be missing, so there are three cases to handle: no metadata, metadata
    // without the flag, and a flag of true or false.
    struct Metadata {
        std::optional<bool> primary;
    };
    struct Name {
        std::optional<QString> displayName;
        std::optional<Metadata> metadata;
    };
    struct Photo {
        std::optional<QString> url;
        std::optional<bool> isDefault;
    };
    struct Email {
        std::optional<QString> value;
    };
    struct Organization {
        std::optional<QString> title;
        std::optional<QString> department;
        std::optional<Metadata> metadata;
    };
    struct Entry {
        std::optional<std::vector<Name>> names;
        std::optional<std::vector<Photo>> photos;
        std::optional<std::vector<Email>> emailAddresses;
        std::optional<std::vector<Organization>> organizations;
    };

    // An absent list and an empty one are different values here, so test the optional before
    // reading.
    std::optional<std::vector<Entry>> people;
    std::optional<QString> nextPageToken;

    static DirectoryPage fromJSON(const JSONReader &json);
};
