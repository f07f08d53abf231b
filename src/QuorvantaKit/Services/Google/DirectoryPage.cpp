/*
 * Decodes a directory page from JSON into nested plain structs. fromJSON() goes down from the page
 * to its people and then to each person's lists, using readList() for the arrays and
 * readMetadata() for the flag on names and organizations. Members that are absent stay absent, so
 * a caller can tell a missing list from an empty one.
 */
#include "Services/Google/DirectoryPage.h"

#include "Support/JSONReader.h"

#include <functional>

namespace {

std::optional<DirectoryPage::Metadata> readMetadata(const JSONReader &owner)
{
    const auto metadata = owner.optional(QStringLiteral("metadata"));
    if (!metadata)
        return std::nullopt;
    // The result is dropped; the call is there for its check that the value is an object.
    metadata->toObject();
    return DirectoryPage::Metadata{metadata->optionalBool(QStringLiteral("primary"))};
}

// The element reader is passed in, so one loop serves people and their inner lists. T cannot be
// deduced from a lambda, which is why the callers name it.
template <typename T>
std::optional<std::vector<T>> readList(const JSONReader &owner, const QString &key,
                                       const std::function<T(const JSONReader &)> &read)
{
    const auto items = owner.optionalArray(key);
    if (!items)
        return std::nullopt;
    std::vector<T> out;
    for (const auto &item : *items) {
        // Checked before `read`, whose optional members could otherwise be looked up in something
        // that is not an object.
        item.toObject();
        out.push_back(read(item));
    }
    return out;
}

} // namespace

DirectoryPage DirectoryPage::fromJSON(const JSONReader &json)
{
    DirectoryPage page;
    json.toObject();
    page.nextPageToken = json.optionalString(QStringLiteral("nextPageToken"));
    page.people = readList<Entry>(json, QStringLiteral("people"), [](const JSONReader &entry) {
        Entry e;
        e.names = readList<Name>(entry, QStringLiteral("names"), [](const JSONReader &n) {
            return Name{n.optionalString(QStringLiteral("displayName")), readMetadata(n)};
        });
        e.photos = readList<Photo>(entry, QStringLiteral("photos"), [](const JSONReader &p) {
            return Photo{p.optionalString(QStringLiteral("url")), p.optionalBool(QStringLiteral("default"))};
        });
        e.emailAddresses = readList<Email>(entry, QStringLiteral("emailAddresses"), [](const JSONReader &m) {
            return Email{m.optionalString(QStringLiteral("value"))};
        });
        e.organizations = readList<Organization>(entry, QStringLiteral("organizations"), [](const JSONReader &o) {
            return Organization{o.optionalString(QStringLiteral("title")), o.optionalString(QStringLiteral("department")),
                                readMetadata(o)};
        });
        return e;
    });
    return page;
}
