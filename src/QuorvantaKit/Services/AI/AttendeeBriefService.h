#pragma once

#include "Models/Attendee.h"
#include "Models/Meeting.h"
#include "Services/AI/AttendeeBrief.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/PrepNoteReader.h"
#include "Services/Google/CalendarService.h"
#include "Services/Google/GmailService.h"
#include "Services/Google/PeopleDirectory.h"
#include "Support/Async.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

// The people rows of a meeting: which attendees get a brief, the facts
// gathered about each (directory, calendar, mailbox, company), and the one
// model request per attendee that writes the role headline, where things
// stand, and one sentence on the company. Keeps no state: whatever is cached
// is cached by the services it reads.
namespace AttendeeBriefService {

// The facts gathered about one attendee.
struct Context {
    Attendee attendee;
    std::optional<PeopleDirectory::Person> person;
    std::optional<qint64> meetingsCount;
    std::optional<Meeting> lastMeeting;
    qint64 emailEstimate = 0;
    std::vector<GmailService::MessageMeta> recentEmails;
    std::optional<QString> latestBody;
    std::optional<QString> companyDomain;
    std::optional<QString> companyInfo;
    bool isExternal = false;

    bool operator==(const Context &) const = default;
};

// One entry of the model's reply.
struct Answer {
    QString email;
    std::optional<QString> headline;
    std::optional<QString> summary;
    std::optional<QString> companyAbout;

    bool operator==(const Answer &) const = default;
};

// Where the facts are read. Every lookup but the mail history never fails;
// each ends early with CancellationError when its token is cancelled.
struct Lookups {
    std::function<QCoro::Task<std::optional<PeopleDirectory::Person>>(QString email, Async::CancelToken)> person;
    std::function<QCoro::Task<std::optional<CalendarService::HistoryAnswer>>(
        QString email, QDateTime before, std::optional<QString> excluding, int days, Async::Context)>
        calendarHistory;
    std::function<QCoro::Task<GmailService::History>(QString email, std::optional<QString> topic, int days, int max,
                                                     Async::Context)>
        mailHistory;
    std::function<QCoro::Task<std::optional<QString>>(QString email, int days, Async::Context)> latestBody;
    std::function<QCoro::Task<std::optional<QString>>(QString domain, Async::CancelToken)> companyAbout;

    // The signed-in account's directory, calendar and mailbox, and the shared company facts.
    static Lookups signedInUser();
};

inline constexpr int maxCandidates = 6;
inline constexpr int calendarDays = 365;
inline constexpr int mailDays = 180;
inline constexpr int maxMails = 4;
inline constexpr int latestBodyDays = 365;
inline constexpr int maxTokens = 700;
inline constexpr double temperature = 0.2;
inline constexpr qsizetype snippetCharacters = 220;
inline constexpr qsizetype bodyCharacters = 700;

// The other attendees, people of other companies first, calendar order kept
// within each group, at most six.
std::vector<Attendee> candidates(const Meeting &meeting, const std::optional<QString> &selfEmail);

// The row without model text.
AttendeeBrief baseBrief(const Context &context);

// The brief of one attendee, with at most one request to the language model.
// Never fails: a failing lookup gives less material, a failing model request
// the base brief. Only a cancellation of the context ends it, with
// CancellationError.
QCoro::Task<AttendeeBrief> brief(Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language,
                                 bool gmailAllowed, KavriClient kavri, Async::Context context = {},
                                 Lookups lookups = Lookups::signedInUser());

// The facts of one attendee: five lookups at once, all cancelled with `context`.
QCoro::Task<Context> gather(Attendee attendee, Meeting meeting, std::optional<QString> selfEmail,
                            QSet<QString> exclusions, bool gmailAllowed, Lookups lookups, Async::Context context = {});

// Whether there is anything for the model to write about.
bool shouldAsk(const Context &context);

// The mail search term of a meeting's topic: at most three keywords, those
// with "-" quoted, in parentheses; none without keywords.
std::optional<QString> topicFilter(const Meeting &meeting, const QSet<QString> &excluding);

QString systemPrompt(const QString &language);
// Dates are written in `zone` with `locale` (the user's by default).
QString userMessage(const Meeting &meeting, const std::vector<Context> &contexts, const QStringList &aliases,
                    const QString &language, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                    const QLocale &locale = QLocale());

// The entries of a reply keyed by lower-case address, the first of each
// address kept; none when the reply holds no valid reply object.
QHash<QString, Answer> parse(const QString &reply);

// The base brief with the model's text in it.
AttendeeBrief merge(AttendeeBrief base, const Answer &answer);

// In a Korean text, the reader's forms "you" glued to Hangul, "독자님" and
// "독자" before a particle become "본인".
QString koreanReader(QString text);

} // namespace AttendeeBriefService
