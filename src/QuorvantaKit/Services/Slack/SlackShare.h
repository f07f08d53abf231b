#pragma once

#include "Services/Slack/SlackShareDestination.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// What a shared prep note looks like in Slack and where it can go. Pure
// functions and constants, safe on any thread.
namespace SlackShare {

// Scopes that listing the user's channels needs.
const QSet<QString> &channelScopes();
// Scopes that finding colleagues by address and opening direct messages need.
const QSet<QString> &dmScopes();

// Slack's message escaping: "&", then "<" and ">" as entities.
QString escaped(const QString &text);

// The message to post: a bold title line, the start in italics, the note,
// the recap of the previous occurrence when there is one, and the footer with
// the product's address. Every piece but the address is escaped for Slack.
// The start is written in the user's locale and time zone.
QString message(const QString &title, const QDateTime &start, const QString &note,
                const std::optional<QString> &sinceLast);
// The same with a given locale and zone.
QString message(const QString &title, const QDateTime &start, const QString &note,
                const std::optional<QString> &sinceLast, const QLocale &locale, const QTimeZone &zone);

// The start as the message writes it: abbreviated date and short time.
QString formattedStart(const QDateTime &start, const QLocale &locale, const QTimeZone &zone);

// A message back as plain text: bold and italic line markers removed, Slack's entities decoded.
QString preview(const QString &message);

// Offer order: the group, the people, the user's own messages, then channels; stable.
std::vector<Destination> ordered(std::vector<Destination> destinations);

// The destination chosen in advance for a meeting with otherAttendeeCount
// other attendees, of whom `people` were found in Slack.
std::optional<Destination> defaultRecipient(const std::vector<Destination> &people, int otherAttendeeCount);

// The destinations matching a typed query, best first: the user's own entry
// by keyword, then names that begin with the query, then names that contain
// it; case and accents ignored.
std::vector<Destination> filter(const std::vector<Destination> &destinations, const QString &query);

} // namespace SlackShare
