#pragma once

// The daily briefing of one day: from the day's meetings, the prep-note texts
// already made for them and a quick look at recent mail, one request asks the
// language model for a sentence on the shape of the day and up to three
// things to prepare or remember, each tied to one meeting. When no briefing
// text can be had, the brief still carries its day, time and numbers, and the
// reason is returned beside it.
//
// No state of its own. Its one lasting trace besides the log is
// "last-brief-input.txt" in the support folder: the user message of the last
// request, kept so the user can see what was sent (owner-only, replaced whole).

#include "Models/Meeting.h"
#include "Services/AI/DailyBrief.h"
#include "Services/AI/DayStats.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/PrepNoteReader.h"
#include "Services/Google/GmailService.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace MorningBriefService {

// Why a returned brief has no summary.
enum class EmptyReason { noKavri, noMeetings, kavriFailed, parseFailed };

// "no_kavri", "no_meetings", "kavri_failed", "parse_failed".
QString rawValue(EmptyReason reason);
// The reason of a raw value; none for any other text.
std::optional<EmptyReason> emptyReasonFromRaw(const QString &raw);

struct Answer {
    // One focus entry as the model wrote it.
    struct Item {
        std::optional<QString> text;
        // The meeting's number in the request, counted from 1, as written;
        // not yet checked against the meetings that were sent.
        std::optional<qint64> meeting;

        bool operator==(const Item &) const = default;
    };
};

// What parse() read from an answer.
struct Parsed {
    std::optional<QString> summary;
    std::vector<Answer::Item> focus;
    // "no_json", "invalid_json" or "no_summary"; absent when a summary was read.
    std::optional<QString> failure;

    bool operator==(const Parsed &) const = default;
};

// The outcome of one generation.
struct Generated {
    DailyBrief brief;
    // Absent exactly when the brief has a summary.
    std::optional<EmptyReason> empty;
};

// Meeting id -> text (prep notes) or list of mail subjects.
using PrepTexts = QHash<QString, QString>;
using Subjects = QHash<QString, QStringList>;

// What a generation reads from outside its arguments. Defaults: the
// signed-in account's mailbox, the real clock, the system zone and locale,
// the debug copy in the support folder. Not an aggregate (see Async::Context).
struct Environment {
    Environment();

    // The mailbox client; asked for only when mail is searched.
    std::function<GmailService()> gmail;
    std::shared_ptr<Async::Clock> clock;
    QTimeZone zone;
    QLocale locale;
    // Where the debug copy of the user message goes.
    std::function<QString()> debugInputPath;
};

inline const QString debugInputFileName = QStringLiteral("last-brief-input.txt");

inline constexpr int maxMeetings = 10;
inline constexpr int maxFocus = 3;
inline constexpr int mailPerMeeting = 3;
inline constexpr int maxTokens = 900;
inline constexpr double temperature = 0.2;
inline constexpr int sourceLimit = 160;
inline constexpr int promptPrepLimit = 350;

// The brief of the day that holds `day`, with the reason when it has no
// summary. Never fails: a cancellation before the request, a failed request
// and an unreadable answer all end in a brief with a reason.
QCoro::Task<Generated> generateWithReason(std::vector<Meeting> meetings, QDateTime day, PrepTexts prepTexts,
                                          PrepNoteReader reader, bool gmailAllowed, std::optional<KavriClient> kavri,
                                          Async::Context context = {}, Environment environment = Environment());

// The day's numbers (DayStats::compute).
DayStats stats(const std::vector<Meeting> &meetings, const QDateTime &day, const std::optional<QString> &selfEmail,
               const QTimeZone &zone);

// The meetings that enter a request: not all-day, not declined, by start
// (equal starts keep their order), at most ten.
std::vector<Meeting> selected(const std::vector<Meeting> &meetings);

// The Gmail search for a meeting's recent mail: the people of a title that
// only names people (at most three, last 7 days), else the topic (last 14
// days); none when neither gives terms.
std::optional<QString> materialQuery(const Meeting &meeting, const QSet<QString> &exclusions);

// Per meeting, the subjects that no other meeting has (reply and forward
// prefixes and letter case ignored); meetings left without one are dropped.
Subjects distinctSubjects(const Subjects &subjects);

// The language of the day: Korean when at least half of the titles are
// Korean, else the language of most of them; English for no meetings.
QString language(const std::vector<Meeting> &meetings);

// The request's user message. `now` gives today for the relative day; dates
// and times are written in `zone` and `locale`.
QString userMessage(const std::vector<Meeting> &meetings, const QDateTime &day, const PrepTexts &prepTexts,
                    const Subjects &subjects, const std::optional<QString> &selfEmail, const QStringList &aliases,
                    const QString &language, const QDateTime &now = QDateTime::currentDateTimeUtc(),
                    const QTimeZone &zone = QTimeZone::systemTimeZone(), const QLocale &locale = QLocale());

QString systemPrompt(const QString &language);

// Reads the model's answer leniently: the outermost braces, as written or
// with line breaks and trailing commas repaired. Never throws.
Parsed parse(const QString &answer);

// The focus items of an answer: the first three entries, those with text,
// trimmed and cleaned; an entry's meeting number refers to a selected meeting
// only when it lies from 1 to the number of them.
std::vector<DailyBrief::Focus> focusItems(const std::vector<Answer::Item> &items, const std::vector<Meeting> &selected);

// The reader-address cleaning of a model text: source talk removed, the
// reader's leftover forms in Korean turned into "본인".
QString cleanReaderAddress(const QString &text);

// Replaces the debug copy with the user message (UTF-8, mode 0600 from its
// first byte). Never fails; a failed write is ignored.
void saveDebugInput(const QString &user, const QString &path);
void saveDebugInput(const QString &user);

} // namespace MorningBriefService
