/*
 * Furnishes a test world with one coherent working day, so that its fake calendar, mailbox,
 * directory, Slack, geocoding and AI servers tell the same story. Three constant tables hold the
 * people, the notes and the mails; furnish() turns them into server data, joining people to
 * meetings and Slack entries by email address. Calendar entries, directory and mails are handed
 * over once, while mail searches and AI chats are answered on request by searchMail() and
 * answer(). Those two work on the text of the query or prompt, so a changed title, address or
 * prompt wording must still match what they look for.
 */
#include "DemoDay.h"

#include "E2EWorld.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace QuorvantaTest;

namespace DemoDay {

namespace {

// Rows are filled by position, so a new field belongs at the end or every row must change with it.
// The email is the key by which meetings, mails and AI requests find a person, and must be spelt
// the same everywhere.
struct Person {
    QString email;
    QString name;
    QString headline;
    QString summary;
    // Also sent for colleagues, whose rows hold an empty string here: the value has to be given so
    // that the four fields after it land in their places.
    QString companyAbout;
    // The organisation directory's title and department (colleagues only).
    QString title;
    // An empty title, not an empty department, is what keeps a person out of directory().
    QString department;
    // The Slack member (colleagues only): id and handle.
    QString slackID;
    // Goes into the Slack user's "name"; the name shown to people is derived from the person's
    // name in furnish().
    QString slackHandle;
};

// The list is built at the first call and lives until the program ends, so callers may keep
// references into it. Its order is also the order of attendees, directory entries and people brief
// entries.
const QList<Person> &people()
{
    // Rows for people outside the organisation stop after companyAbout. Their title and slackID
    // stay empty, which is how directory() and furnish() know to leave them out.
    static const QList<Person> list{
        {QStringLiteral("dana@partner.test"), QStringLiteral("Dana Lee"), QStringLiteral("Design lead, Partner Studio"),
         QStringLiteral("Sent the final launch mock-ups on Monday; waiting for your sign-off on the colour palette."),
         QStringLiteral("Partner Studio designs mobile apps for consumer brands.")},
        {QStringLiteral("sam@quorvanta.test"), QStringLiteral("Sam Park"), QStringLiteral("Product manager"),
         QStringLiteral("Owns the launch checklist; asked you on Tuesday for the final date by Friday."), QString(),
         QStringLiteral("Product manager"), QStringLiteral("Product"), QStringLiteral("U0SAM"), QStringLiteral("sam")},
        {QStringLiteral("priya@quorvanta.test"), QStringLiteral("Priya Nair"), QStringLiteral("Engineering lead"),
         QStringLiteral("Needs two weeks after design sign-off; offered to walk you through the hiring plan."), QString(),
         QStringLiteral("Engineering lead"), QStringLiteral("Platform"), QStringLiteral("U0PRIYA"), QStringLiteral("priya")},
        {QStringLiteral("alex@northwind.test"), QStringLiteral("Alex Kim"), QStringLiteral("Head of operations, Northwind Traders"),
         QStringLiteral("First meeting in person; asked for a rollout plan covering their three warehouses."),
         QStringLiteral("Northwind Traders supplies speciality food to restaurants on the West Coast.")},
    };
    return list;
}

// The title is both the calendar title and the text looked for in a prompt. A meeting whose title
// has no row here gets the fallback sentences of searchAnswer() and prepAnswer().
struct Note {
    const char *title;
    QString prep;
    // Written without a full stop, since searchAnswer() appends the citation and the stop: "...
    // two backend roles" becomes "... two backend roles [1].".
    QString fact; // one line a search answer gives about it
};

// Order matters: searchAnswer() and prepAnswer() take the first row whose title occurs in the
// request. A title contained in another one would have to come after the longer one.
const QList<Note> &notes()
{
    static const QList<Note> list{
        {standup, QStringLiteral("Your update: the onboarding screens are in review with Dana; nothing is blocked."),
         QStringLiteral("At the standup you reported the onboarding screens in review, nothing blocked")},
        {productSync,
         QStringLiteral("Sam wants the launch checklist closed this week. Two items are open: the pricing page copy and the "
                        "support rota for launch day. Priya's team can take the rota if the date holds."),
         QStringLiteral("The product sync closes the launch checklist; the pricing copy and the support rota are open")},
        {designReview,
         QStringLiteral("Dana sent the final mock-ups for the spring launch on Monday and is waiting for your sign-off on the "
                        "colour palette of the onboarding screens. Agree the launch date today: engineering needs two "
                        "weeks after sign-off, so 14 May holds only if the design is final this week."),
         QStringLiteral("The design review settles the launch date; Dana is waiting for your sign-off on the colour palette")},
        {lunch,
         QStringLiteral("Priya offered to walk you through the hiring plan for the platform team: two backend roles, one "
                        "opening in June. She would like your view on the interview loop."),
         QStringLiteral("At lunch Priya walks you through the hiring plan: two backend roles")},
        {customerVisit,
         QStringLiteral("Alex asked for a rollout plan covering Northwind's three warehouses, starting with Stockton. Bring "
                        "the pilot timeline and the pricing for more than 50 seats; they compare two other vendors."),
         QStringLiteral("Northwind wants a rollout plan for three warehouses, Stockton first")},
        {hiringSync,
         QStringLiteral("Two candidates finished their loops this week; Sam wants a decision on the senior backend role."),
         QStringLiteral("The hiring sync decides the senior backend role")},
    };
    return list;
}

// A mail of the user's mailbox, `daysAgo` days before now.
struct Mail {
    // Doubles as the Gmail message id that searchMail() returns, so it must be unique; the thread
    // id is made from it too.
    const char *id;
    // Searched as plain text for the address, so the display name beside it does no harm.
    QString from; // "Name <address>"
    QString to;
    QString subject;
    QString text; // the body, ending with the sender's signature
    // Sets the date of the mail as well as its place in search results: a smaller number is newer.
    int daysAgo;
};

// Being built at the first call, the list reads E2EWorld::email then and not during static
// initialisation, where the order between source files is not fixed.
const QList<Mail> &mails()
{
    // Two mails share an age of 2 days; their order here decides which comes first when a search
    // finds both.
    static const QList<Mail> list{
        {"dana-mockups", QStringLiteral("Dana Lee <dana@partner.test>"), E2EWorld::email,
         QStringLiteral("Final mock-ups for the spring launch"),
         QStringLiteral("Hi,\n\nHere are the final mock-ups for the spring launch. Could you sign off on the colour palette "
                        "of the onboarding screens before our review?\n\nThanks,\nDana Lee\nDesign lead, Partner Studio\n"
                        "partner.test"),
         3},
        {"me-mockups", QStringLiteral("Me <me@quorvanta.test>"), QStringLiteral("Dana Lee <dana@partner.test>"),
         QStringLiteral("Re: Final mock-ups for the spring launch"),
         QStringLiteral("Thanks, Dana. I'll go through them before the design review."), 2},
        {"sam-checklist", QStringLiteral("Sam Park <sam@quorvanta.test>"), E2EWorld::email,
         QStringLiteral("Launch checklist: final date by Friday?"),
         QStringLiteral("Two items are still open: the pricing page copy and the support rota for launch day. Can you give "
                        "me the final launch date by Friday?\n\nSam"),
         2},
        {"priya-hiring", QStringLiteral("Priya Nair <priya@quorvanta.test>"), E2EWorld::email,
         QStringLiteral("Hiring plan for the platform team"),
         QStringLiteral("Happy to walk you through the hiring plan over lunch: two backend roles, one opening in June. "
                        "Engineering needs two weeks after the design sign-off for the launch.\n\nPriya"),
         4},
        {"alex-rollout", QStringLiteral("Alex Kim <alex@northwind.test>"), E2EWorld::email,
         QStringLiteral("Rollout plan for our warehouses"),
         QStringLiteral("Looking forward to meeting in person. Could you bring a rollout plan covering our three "
                        "warehouses, starting with Stockton?\n\nBest,\nAlex Kim\nHead of operations\nNorthwind Traders"),
         6},
    };
    return list;
}

// A mail as the Gmail API gives it in full.
QJsonObject gmailMessage(const Mail &mail, const QDateTime &now)
{
    // One instant feeds both internalDate and the Date header, so the two agree. With daysAgo 3
    // the mail was sent 72 hours before now.
    const QDateTime sent = now.addDays(-mail.daysAgo);
    // Gmail lists headers as name and value pairs in an array rather than as keys of an object.
    const auto header = [](const char *name, const QString &value) {
        return QJsonObject{{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("value"), value}};
    };
    // Follows the API's conventions: internalDate is milliseconds written as a string, the body
    // data is URL-safe base64 without padding, and size counts the UTF-8 bytes before encoding.
    // The snippet is the first 160 characters with line breaks as spaces. Each mail forms a thread
    // of its own, even the one whose subject starts with "Re:".
    return QJsonObject{
        {QStringLiteral("id"), QString::fromLatin1(mail.id)},
        {QStringLiteral("threadId"), QStringLiteral("t-") + QString::fromLatin1(mail.id)},
        {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("INBOX")}},
        {QStringLiteral("snippet"), mail.text.left(160).replace(QLatin1Char('\n'), QLatin1Char(' '))},
        {QStringLiteral("internalDate"), QString::number(sent.toMSecsSinceEpoch())},
        {QStringLiteral("payload"),
         QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("text/plain")},
                     {QStringLiteral("headers"),
                      QJsonArray{header("From", mail.from), header("To", mail.to), header("Subject", mail.subject),
                                 header("Date", sent.toString(Qt::RFC2822Date))}},
                     {QStringLiteral("body"),
                      QJsonObject{{QStringLiteral("size"), int(mail.text.toUtf8().size())},
                                  {QStringLiteral("data"),
                                   QString::fromLatin1(mail.text.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                                                   QByteArray::OmitTrailingEquals))}}}}},
    };
}

// What the mailbox's search finds: "from:<address>" alone finds the mail that
// address sent; "{from:<address> to:<address> cc:<address>}" the mail to or
// from it. Newest first. The rest of a query (topic words, age) narrows nothing here.
QStringList searchMail(const QString &query)
{
    // The term must start the query or follow a space or an opening brace, so "from:" inside a
    // longer word does not count. The lazy capture ends at the first space, closing brace or end
    // of text, which keeps a brace out of the address.
    static const QRegularExpression fromTerm(QStringLiteral("(?:^|[\\s{])from:(\\S+?)(?=[\\s}]|$)"));
    const auto found = fromTerm.match(query);
    // A query without a sender term finds nothing, rather than the whole mailbox.
    if (!found.hasMatch())
        return {};
    const QString address = found.captured(1).toLower();
    // Looks for the address exactly as the query spelt it, hence the captured text and not the
    // lowercased copy. A "cc:" term changes nothing, as the mails have no such field.
    const bool eitherWay = query.contains(QStringLiteral("to:") + found.captured(1));
    // Pointers are enough here, because the list behind mails() is constant and outlives the call.
    QList<const Mail *> hits;
    for (const Mail &mail : mails())
        if (mail.from.toLower().contains(address) || (eitherWay && mail.to.toLower().contains(address)))
            hits.append(&mail);
    // Newest first, with ties left in table order. A search both ways for the sender of
    // dana-mockups also finds me-mockups, which comes first because 2 days is less than 3.
    std::stable_sort(hits.begin(), hits.end(), [](const Mail *a, const Mail *b) { return a->daysAgo < b->daysAgo; });
    QStringList ids;
    for (const Mail *mail : hits)
        ids.append(QString::fromLatin1(mail->id));
    return ids;
}

// The organisation directory: the user's colleagues.
QJsonArray directory()
{
    QJsonArray entries;
    // Counts the entries added, not the people visited, so the resource names run people/c0,
    // people/c1 without gaps.
    int number = 0;
    for (const Person &person : people()) {
        if (person.title.isEmpty())
            continue;
        // Marks the one name, address and organisation of each entry as the primary one.
        const QJsonObject primary{{QStringLiteral("primary"), true}};
        entries.append(QJsonObject{
            {QStringLiteral("resourceName"), QStringLiteral("people/c%1").arg(number++)},
            {QStringLiteral("names"), QJsonArray{QJsonObject{{QStringLiteral("metadata"), primary},
                                                             {QStringLiteral("displayName"), person.name}}}},
            {QStringLiteral("emailAddresses"), QJsonArray{QJsonObject{{QStringLiteral("metadata"), primary},
                                                                      {QStringLiteral("value"), person.email}}}},
            {QStringLiteral("organizations"), QJsonArray{QJsonObject{{QStringLiteral("metadata"), primary},
                                                                     {QStringLiteral("title"), person.title},
                                                                     {QStringLiteral("department"), person.department}}}},
        });
    }
    return entries;
}

// Everyone invited has accepted; the user's own entry is built in meeting(), as it also carries
// the "self" mark.
QJsonObject attendee(const QString &email, const QString &name)
{
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("displayName"), name},
                       {QStringLiteral("responseStatus"), QStringLiteral("accepted")}};
}

// A meeting of the day with the user and these people ("email" of people()).
QJsonObject meeting(const QString &id, const QString &title, const QDateTime &start, int minutes, const QStringList &with,
                    const std::optional<QString> &joinLink = std::nullopt, const QString &location = {},
                    const QString &description = {})
{
    // The base event comes from the world; inserting "attendees" below replaces any value it
    // already had under that key.
    QJsonObject event = E2EWorld::event(id, title, start, minutes, joinLink);
    QJsonArray attendees{QJsonObject{{QStringLiteral("email"), E2EWorld::email},
                                     {QStringLiteral("responseStatus"), QStringLiteral("accepted")},
                                     {QStringLiteral("self"), true}}};
    // Walks the table instead of the given addresses, so attendees appear in table order, and an
    // address that people() does not hold is dropped without an error.
    for (const Person &person : people())
        if (with.contains(person.email))
            attendees.append(attendee(person.email, person.name));
    event.insert(QStringLiteral("attendees"), attendees);
    // Location and description are left out altogether when empty, instead of being sent as empty
    // strings.
    if (!location.isEmpty())
        event.insert(QStringLiteral("location"), location);
    if (!description.isEmpty())
        event.insert(QStringLiteral("description"), description);
    return event;
}

// The people brief: one entry for each known person the request names.
QString peopleAnswer(const QString &request)
{
    // Stays an empty array when the request names nobody known, so the answer is still valid JSON
    // of the expected shape.
    QJsonArray entries;
    for (const Person &person : people()) {
        // A case-sensitive search of the whole request text for the address.
        if (!request.contains(person.email))
            continue;
        entries.append(QJsonObject{{QStringLiteral("email"), person.email},
                                   {QStringLiteral("headline"), person.headline},
                                   {QStringLiteral("summary"), person.summary},
                                   {QStringLiteral("company_about"), person.companyAbout}});
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("people"), entries}}).toJson(QJsonDocument::Compact));
}

// The daily brief names its meetings by their numbers in the request ("MEETING 3: 10:30 – 11:00 | title").
QString dailyBriefAnswer(const QString &request)
{
    // Maps a meeting's title to its number. If a title occurs twice, emplace keeps the number seen
    // first.
    std::map<QString, int> numbers;
    // Skips the time up to the first bar, then takes the title up to the next bar or the line end.
    // "MEETING 3: 10:30 – 11:00 | Lunch" yields the title "Lunch" and the number 3; trimming
    // removes a space left before a second bar.
    static const QRegularExpression line(QStringLiteral("MEETING (\\d+): [^|\\n]*\\| ([^|\\n]*)"));
    for (auto it = line.globalMatch(request); it.hasNext();) {
        const auto match = it.next();
        numbers.emplace(match.captured(2).trimmed(), match.captured(1).toInt());
    }
    QJsonArray focus;
    // The order here is the order of the focus list, whatever order the request has.
    const std::pair<const char *, const char *> items[] = {
        {designReview, "Sign off the colour palette and agree the launch date with Dana."},
        {customerVisit, "Bring the pilot timeline and pricing for more than 50 seats."},
        {productSync, "Close the pricing copy and the launch-day support rota."},
    };
    // An item whose meeting is not in the request is dropped, so the brief cannot cite a number
    // the request did not give. The whole title must match, unlike the substring search used for
    // the notes.
    for (const auto &[title, text] : items)
        if (const auto it = numbers.find(QString::fromUtf8(title)); it != numbers.end())
            focus.append(QJsonObject{{QStringLiteral("text"), QString::fromUtf8(text)}, {QStringLiteral("meeting"), it->second}});
    // The summary is fixed text, independent of the meetings found.
    const QJsonObject brief{
        {QStringLiteral("summary"),
         QStringLiteral("A full morning around the launch: the design review settles the date, then Northwind in Oakland after lunch.")},
        {QStringLiteral("focus"), focus},
    };
    return QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact));
}

// A search answer: what the first meeting of the records is about, citing it.
QString searchAnswer(const QString &request)
{
    // Table order decides, not the order of the records: a request holding the design review and
    // the lunch gets the design review's fact. The citation is [1] in either case, also in the
    // fallback.
    for (const Note &note : notes())
        if (request.contains(QString::fromUtf8(note.title)))
            return note.fact + QStringLiteral(" [1].");
    return QStringLiteral("Nothing in your meetings or notes answers that yet [1].");
}

// Same first-match scan as searchAnswer(), but the note is returned whole and without a citation.
QString prepAnswer(const QString &request)
{
    for (const Note &note : notes())
        if (request.contains(QString::fromUtf8(note.title)))
            return note.prep;
    return QStringLiteral("A short check-in; nothing in your mail or Slack needs preparing.");
}

// Tells the kinds of request apart by a phrase in the system prompt, then builds the reply from
// the user text. The checks run in order and the first hit wins, so a phrase that also occurs in
// another prompt would divert it.
FakeHttpServer::Response answer(const FakeAIServer::ChatCall &call)
{
    if (call.system.contains(QStringLiteral("For each PERSON")))
        return FakeAIServer::answer(peopleAnswer(call.user));
    // The quotes are part of the search: it looks for the JSON key, not the bare word.
    if (call.system.contains(QStringLiteral("\"focus\"")))
        return FakeAIServer::answer(dailyBriefAnswer(call.user));
    if (call.system.contains(QStringLiteral("numbered RECORDS")))
        return FakeAIServer::answer(searchAnswer(call.user));
    if (call.system.contains(QStringLiteral("previous occurrence")))
        return FakeAIServer::answer(QStringLiteral("NONE"));
    // Any system prompt without one of the phrases above is treated as a request for a meeting
    // note.
    return FakeAIServer::answer(prepAnswer(call.user));
}

} // namespace

// Expects a world whose zone is already chosen, since the fixed hours are counted from its
// todayStart(). The functions handed to the servers capture nothing, so they do not depend on
// locals that end with this call.
void furnish(E2EWorld &world)
{
    // Meetings start on the minute, as booked ones do.
    const qint64 minute = 60;
    // The clock is read once, and both the meetings near now and the mail dates derive from this
    // value.
    const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
    // Cuts the seconds off: 42 seconds past the minute, nowSeconds % minute is 42 and is
    // subtracted.
    const QDateTime thisMinute = QDateTime::fromSecsSinceEpoch(nowSeconds - nowSeconds % minute, Qt::UTC);
    // The world's zone puts now between 10:00 and 11:00.
    const QDateTime midnight = world.todayStart();
    // The parameter hides the constant of the same name, so at(9, 30) is 9 * 3600 + 30 * 60 =
    // 34,200 seconds after midnight.
    const auto at = [&](int hour, int minute) { return midnight.addSecs(hour * 3600 + minute * 60); };
    // These must equal the addresses in people(), or meeting() leaves the person out.
    const QString dana = QStringLiteral("dana@partner.test");
    const QString sam = QStringLiteral("sam@quorvanta.test");
    const QString priya = QStringLiteral("priya@quorvanta.test");
    const QString alex = QStringLiteral("alex@northwind.test");
    // Each place is named once and used both as an event's location and as the geocoding key, so
    // the lookup finds it.
    const QString lunchPlace = QStringLiteral("Ferry Building, San Francisco");
    const QString northwind = QStringLiteral("55 Harrison St, Oakland");

    // Earlier meetings with the same people: the people briefs count them.
    const auto daysAgo = [&](int days, int hour) { return midnight.addDays(-days).addSecs(hour * 3600); };
    // Two meetings move with the clock and the rest sit at fixed hours. The product sync began 25
    // minutes ago and lasts 30, so it ends just as the design review starts, 5 minutes from now.
    // With now before 11:00, the review's 30 minutes are over before 11:35, well clear of lunch at
    // 13:00.
    world.setEvents(QJsonArray{
        meeting(QStringLiteral("hiring-review"), QStringLiteral("Platform hiring review"), daysAgo(20, 15), 45, {priya}),
        meeting(QStringLiteral("design-kickoff"), QStringLiteral("Design kickoff with Dana"), daysAgo(12, 11), 60, {dana, sam},
                QStringLiteral("https://meet.google.com/dsn-kick-eee")),
        meeting(QStringLiteral("launch-planning"), QStringLiteral("Launch planning"), daysAgo(5, 14), 30, {sam, priya},
                QStringLiteral("https://meet.google.com/lch-plan-fff")),
        meeting(QStringLiteral("standup"), QString::fromUtf8(standup), at(9, 30), 15, {sam, priya},
                QStringLiteral("https://meet.google.com/stn-dupx-aaa")),
        // Under way until the design review.
        meeting(QStringLiteral("product-sync"), QString::fromUtf8(productSync), thisMinute.addSecs(-25 * 60), 30, {sam, priya},
                QStringLiteral("https://meet.google.com/prd-sync-bbb")),
        // Four to five minutes ahead: its note is written at once, its alert comes two minutes before.
        meeting(QStringLiteral("design-review"), QString::fromUtf8(designReview), thisMinute.addSecs(5 * 60), 30, {dana, sam},
                QStringLiteral("https://meet.google.com/dsn-revw-ccc"), QString(),
                QStringLiteral("Final mock-ups for the spring launch; agree the launch date.")),
        meeting(QStringLiteral("lunch"), QString::fromUtf8(lunch), at(13, 0), 60, {priya}, std::nullopt, lunchPlace),
        meeting(QStringLiteral("northwind"), QString::fromUtf8(customerVisit), at(14, 15), 60, {alex}, std::nullopt, northwind,
                QStringLiteral("Rollout plan for the three warehouses.")),
        meeting(QStringLiteral("hiring"), QString::fromUtf8(hiringSync), at(16, 30), 30, {sam, priya},
                QStringLiteral("https://meet.google.com/hir-ings-ddd")),
    });
    // Some 10 km apart across the bay: a quarter of an hour between them is not enough.
    world.geocoding.setPlace(lunchPlace, 37.7955, -122.3937);
    // The distance lies in the longitude: 0.1164 degrees at about 88 km per degree on this
    // latitude gives some 10 km. Lunch ends at 14:00 and this visit starts at 14:15.
    world.geocoding.setPlace(northwind, 37.7951, -122.2773);
    world.ai.setChatHandler(answer);
    // The day's allowance; Settings → AI counts the requests made against it.
    world.ai.countUsage(500, 1000000);
    // The mailbox and the directory that the people briefs draw on.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(nowSeconds, Qt::UTC);
    // Stored under the same ids that searchMail() returns, so a hit can be fetched in full.
    for (const Mail &mail : mails())
        world.google.addMessage(gmailMessage(mail, now));
    world.google.setMessageSearch(searchMail);
    world.google.setDirectory(directory());
    // Colleagues in Slack, as its users.lookupByEmail and users.profile.get
    // give them: the name people go by is in the profile, beside the handle.
    QMap<QString, QJsonObject> users;
    // Keyed by member id, while users is keyed by email: the first lookup yields the id that the
    // second one needs.
    QMap<QString, QJsonObject> profiles;
    for (const Person &person : people()) {
        // People outside the organisation have no Slack id and get neither entry.
        if (person.slackID.isEmpty())
            continue;
        // The display name is the part of the full name before the first space. The same object
        // goes into both maps, so the two lookups agree.
        const QJsonObject profile{{QStringLiteral("real_name"), person.name},
                                  {QStringLiteral("display_name"), person.name.section(QLatin1Char(' '), 0, 0)}};
        users.insert(person.email, QJsonObject{{QStringLiteral("id"), person.slackID},
                                               {QStringLiteral("name"), person.slackHandle},
                                               {QStringLiteral("profile"), profile}});
        profiles.insert(person.slackID, profile);
    }
    world.slack.setUsers(users);
    world.slack.setProfiles(profiles);
}

} // namespace DemoDay
