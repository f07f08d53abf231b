#pragma once

// STAND-IN, to be replaced: the mail topic filter of the attendee briefs and
// the company domain of an address, written here with the same rules until
// AttendeeBriefService::topicFilter and CompanySites::companyDomain are
// available to this code. Only MorningBriefService uses these.

#include "Models/Meeting.h"

#include <QSet>
#include <QString>

#include <optional>

namespace MorningBriefStandIns {

// The first three topic keywords, one with "-" in double quotes, joined by a
// blank inside "(" and ")"; none when the meeting has no topic keywords.
std::optional<QString> topicFilter(const Meeting &meeting, const QSet<QString> &excluding);

// The lower-case domain of an attendee's address when it names another
// company: none for the user's own domain, a domain without ".", consumer
// mail domains and calendar resource addresses.
std::optional<QString> companyDomain(const QString &email, const std::optional<QString> &selfEmail);

} // namespace MorningBriefStandIns
