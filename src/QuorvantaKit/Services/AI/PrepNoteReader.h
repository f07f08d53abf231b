#pragma once

#include "Models/Meeting.h"
#include "Services/Google/PeopleDirectory.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

// Who reads a generated text: the signed-in account's address and the names
// under which the reader shows up in calendars, the directory and Slack.
// Generators turn these into "you" in the material, and the query builders
// leave the words of them out of search keywords. Made per use, never cached.
struct PrepNoteReader {
    // The signed-in Google account's address; absent when signed out.
    std::optional<QString> email;
    // The directory name, else the meeting's own attendee entry's display name.
    std::optional<QString> name;
    // The Slack account's name, then the meeting's own attendee entry's
    // display name; each trimmed, empty ones left out.
    QStringList otherNames;

    bool operator==(const PrepNoteReader &) const = default;

    // The lower-case words of the names and of the address that never become
    // search keywords: every word of every name; the address's local part
    // whole and split at ".", "-", "_" and "+"; the first label of its domain.
    QSet<QString> searchExclusions() const;

    // Where a reader is read from; each call reads them afresh.
    struct Sources {
        // The address stored with the Google credential.
        std::function<std::optional<QString>()> currentEmail;
        // The directory entry of an address (none for none).
        std::function<QCoro::Task<std::optional<PeopleDirectory::Person>>(std::optional<QString>)> person;
        // The raw user-defaults value under "slack.accountInfo".
        std::function<std::optional<QVariant>()> slackAccountInfo;

        // The signed-in Google account, the shared directory and the application's settings.
        static Sources shared();
    };

    static inline const QString slackAccountInfoKey = QStringLiteral("slack.accountInfo");

    // The reader of a meeting: the credential's address, then the directory
    // entry of it, then the meeting's own attendee entry and the Slack account.
    // Never fails.
    static QCoro::Task<PrepNoteReader> reader(Meeting meeting, Sources sources = Sources::shared());

    // The same, from what was read.
    static PrepNoteReader assemble(const std::optional<QString> &email,
                                   const std::optional<PeopleDirectory::Person> &person, const Meeting &meeting,
                                   const std::optional<QVariant> &slackAccountInfo);

    // The Slack display name held in a stored "slack.accountInfo" value;
    // none when it is missing or does not decode.
    static std::optional<QString> slackName(const std::optional<QVariant> &stored);
};
