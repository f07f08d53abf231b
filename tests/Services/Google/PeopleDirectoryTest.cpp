/*
 * Checks PeopleDirectory, which looks up names and photos by mail address in a snapshot kept in
 * people.json and refreshed through a fetch callback. The Fixture supplies the file's folder, a
 * fake clock, the signed-in address and a FetchScript that holds each fetch until the test
 * releases it, so a test can act while a refresh is running. The usual course is to prepare the
 * file, start a lookup, wait for the fetch count, release the fetch and then check the answer, the
 * file and the count. Later tests cover photo addresses, paging and the request to the People API.
 */
#include "Services/Google/PeopleDirectory.h"

#include "Services/Google/GoogleAPIError.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using QuorvantaTest::await;
using QuorvantaTest::spinUntil;
using Snapshot = PeopleDirectory::Snapshot;
using Person = PeopleDirectory::Person;

namespace {

// Capitals are used on purpose: the stored reference is made from the lower-case address.
const QString account = QStringLiteral("Me@Quorvanta.test");

// The defaults describe a current file that belongs to the signed-in account; tests override the
// version or owner to make it outdated or foreign.
Snapshot snapshotOf(std::map<QString, Person> people, QDateTime loadedAt, std::optional<qint64> version = 2,
                    std::optional<QString> owner = Log::ref(account.toLower()))
{
    return Snapshot{version, loadedAt, std::move(people), owner};
}

// Drives the directory's fetch by hand: each fetch waits until released with
// a snapshot or a failure, or ends on cancellation.
struct FetchScript {
    Async::Notifier notifier;
    int fetches = 0;
    int scopeChecks = 0;
    bool scope = true;
    // When set, a fetch does not wait and answers from next straight away.
    bool immediate = false;
    bool cancelled = false;
    std::optional<Snapshot> next;

    // The result is stored before the signal, because a woken fetch reads it as soon as it
    // resumes. One call releases all fetches waiting at that moment, and an empty argument makes
    // them fail.
    void release(std::optional<Snapshot> snapshot)
    {
        next = std::move(snapshot);
        notifier.fire();
    }
};

QCoro::Task<Snapshot> scriptedFetch(FetchScript *script, Async::CancelToken token)
{
    // Counted before the wait, so tests can watch this number to learn that a refresh is under
    // way.
    ++script->fetches;
    if (!script->immediate) {
        try {
            co_await Async::waitForSignal(&script->notifier, &Async::Notifier::fired, token);
        } catch (const CancellationError &) {
            // Notes the cancellation for the test and passes it on, so the directory still sees
            // its fetch end as cancelled.
            script->cancelled = true;
            throw;
        }
    }
    if (!script->next)
        throw std::runtime_error("directory unavailable");
    co_return Snapshot(*script->next); // a copy: co_return moves from an lvalue, and fetches may share it
}

// Counts how often the permission is asked about; with scope set to false the directory may not
// fetch.
QCoro::Task<bool> scriptedScope(FetchScript *script)
{
    ++script->scopeChecks;
    co_return script->scope;
}

// The callbacks hold the fixture's own address, so it must not be copied or moved. They read
// signedIn at each call, which lets a test switch accounts midway. The directory comes last
// because it is built from the members above.
struct Fixture {
    QuorvantaTest::TempDir dir;
    std::shared_ptr<QuorvantaTest::FakeClock> clock = std::make_shared<QuorvantaTest::FakeClock>();
    FetchScript script;
    std::optional<QString> signedIn = account;
    PeopleDirectory directory{dir.filePath("people.json"), [this] { return scriptedScope(&script); },
                              [this](Async::CancelToken token) { return scriptedFetch(&script, token); },
                              [this] { return signedIn; }, clock};

    // Writes behind the directory's back. This works after the directory has been built because
    // the file is not read before the first lookup.
    void writeFile(const Snapshot &snapshot) const
    {
        dir.write("people.json", QJsonDocument(snapshot.toJSON()).toJson());
    }
    // A missing file gives no snapshot, while a file that cannot be decoded throws and fails the
    // test.
    std::optional<Snapshot> readFile() const
    {
        if (!dir.exists("people.json"))
            return std::nullopt;
        return Snapshot::fromJSON(JSONReader::parse(dir.read("people.json")));
    }
};

// The person stays empty both for an unknown address and for a failed lookup; done only says that
// the lookup has ended.
struct Lookup {
    std::optional<Person> person;
    bool done = false;
};

// Starts a lookup without waiting for it. The callback shares ownership of the result, so it stays
// valid even if the test drops its own pointer first.
std::shared_ptr<Lookup> startLookup(PeopleDirectory &directory, QString email)
{
    auto out = std::make_shared<Lookup>();
    Async::start<std::optional<Person>>(directory.person(email), [out](Async::Result<std::optional<Person>> r) {
        if (r.value)
            out->person = *r.value;
        out->done = true;
    });
    return out;
}

const Person dana{QStringLiteral("Dana Lee"), QUrl("https://photos.test/dana=s96-c"), QStringLiteral("Head"), std::nullopt};

} // namespace

TEST(PeopleDirectory, NoAddressMeansNoLoad)
{
    Fixture f;
    EXPECT_EQ(await(f.directory.person(std::nullopt)), std::nullopt);
    // Not even the permission is checked when there is no address to look up.
    EXPECT_EQ(f.script.scopeChecks, 0);
    EXPECT_EQ(f.script.fetches, 0);
}

TEST(PeopleDirectory, FirstReaderWaitsForTheRefreshWhichIsSavedWithItsAccount)
{
    Fixture f;
    QuorvantaTest::CapturedLog log;
    auto first = startLookup(f.directory, "DANA@partner.test");
    auto second = startLookup(f.directory, " dana@partner.test");
    ASSERT_TRUE(spinUntil([&] { return f.script.fetches == 1; }));
    // The clock moves while the fetch is held, and this is the whole duration that the log entry
    // must report as 250 ms.
    f.clock->advance(std::chrono::milliseconds(250));
    // The fetched snapshot names no owner, so the account found in the file below must have been
    // added by the directory.
    f.script.release(snapshotOf({{"dana@partner.test", dana}}, f.clock->now(), 2, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->person, dana);
    // A leading blank is not trimmed away.
    EXPECT_EQ(second->person, std::nullopt);
    // Both readers were served by the same refresh.
    EXPECT_EQ(f.script.fetches, 1);

    const auto stored = f.readFile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->version, 2);
    EXPECT_EQ(stored->account, Log::ref(account.toLower()));
    EXPECT_EQ(stored->people.at("dana@partner.test"), dana);
    // The mask covers the read, write and execute bits of group and others, so only the owner may
    // have access to the file.
    EXPECT_EQ(QFile(f.dir.filePath("people.json")).permissions() & 0x0077, 0);

    const auto loaded = log.flushed();
    const auto entry = std::find_if(loaded.begin(), loaded.end(), [](const auto &e) { return e.event == "directory.loaded"; });
    ASSERT_NE(entry, loaded.end());
    EXPECT_EQ(entry->fields->value("people"), "1");
    EXPECT_EQ(entry->fields->value("ms"), "250");

    // Fresh: answered without a request.
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    EXPECT_EQ(f.script.fetches, 1);
}

TEST(PeopleDirectory, StaleSnapshotIsAnsweredAtOnceWhileOneRefreshRuns)
{
    Fixture f;
    // At 25 hours the snapshot is past its fresh period, yet it has the right version and owner
    // and may still be answered.
    f.writeFile(snapshotOf({{"dana@partner.test", dana}}, f.clock->now().addSecs(-25 * 3600)));
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    // The second lookup finds the refresh running and does not start another.
    EXPECT_EQ(f.script.fetches, 1);

    Person renamed = dana;
    renamed.name = "Dana Lee-Park";
    f.script.release(snapshotOf({{"dana@partner.test", renamed}}, f.clock->now()));
    // Releasing the fetch does not save anything by itself, so the test watches the file until the
    // new load time appears.
    ASSERT_TRUE(spinUntil([&] { return f.readFile() && f.readFile()->loadedAt == f.clock->now(); }));
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), renamed);
    EXPECT_EQ(f.script.fetches, 1);
}

TEST(PeopleDirectory, OutdatedOrAccountlessFilesAreRefreshedAndBackOffAfterAFailure)
{
    struct Case {
        const char *name;
        Snapshot file;
    };
    // These files are as new as the clock, so their age cannot be what triggers the refresh.
    const QDateTime now = QuorvantaTest::FakeClock().now();
    const Case cases[] = {
        {"version 1", snapshotOf({{"dana@partner.test", dana}}, now, 1)},
        {"no version", snapshotOf({{"dana@partner.test", dana}}, now, std::nullopt)},
        {"no account", snapshotOf({{"dana@partner.test", dana}}, now, 2, std::nullopt)},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.writeFile(c.file);
        auto waiting = startLookup(f.directory, "dana@partner.test");
        ASSERT_TRUE(spinUntil([&] { return f.script.fetches == 1; })) << c.name;
        // Unlike a stale snapshot, an outdated file is not answered at once: the reader waits for
        // the refresh.
        EXPECT_FALSE(waiting->done) << c.name;
        f.script.release(std::nullopt); // the refresh fails
        ASSERT_TRUE(spinUntil([&] { return waiting->done; })) << c.name;
        // After the failure the file's content serves as the answer after all.
        EXPECT_EQ(waiting->person, dana) << c.name;

        // Within 1,800 seconds no request; after that a new refresh.
        f.script.immediate = true;
        // One second short of the pause after a failure: the old answer stands and no fetch is
        // made.
        f.clock->advance(std::chrono::seconds(1799));
        EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana) << c.name;
        EXPECT_EQ(f.script.fetches, 1) << c.name;
        f.clock->advance(std::chrono::seconds(1));
        // An empty snapshot makes the change visible: the person disappears once the second
        // refresh has replaced the old data.
        f.script.next = snapshotOf({}, f.clock->now());
        EXPECT_EQ(await(f.directory.person("dana@partner.test")), std::nullopt) << c.name;
        EXPECT_EQ(f.script.fetches, 2) << c.name;
    }
}

TEST(PeopleDirectory, AnotherAccountsFileIsNeverAnswered)
{
    Fixture f;
    // With no permission to fetch, an answer could come only from the file, which here belongs to
    // another account.
    f.script.scope = false;
    f.writeFile(snapshotOf({{"dana@partner.test", dana}}, f.clock->now(), 2, Log::ref("previous@other.test")));
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), std::nullopt);

    // The same file for the account it belongs to is answered, however old, without the scope.
    Fixture own;
    own.script.scope = false;
    // Forty days old and without a chance of a refresh, the account's own file is still answered.
    own.writeFile(snapshotOf({{"dana@partner.test", dana}}, own.clock->now().addDays(-40)));
    EXPECT_EQ(await(own.directory.person("dana@partner.test")), dana);
    EXPECT_EQ(own.script.fetches, 0);
}

TEST(PeopleDirectory, ClearDuringARefreshDropsEverything)
{
    Fixture f;
    auto waiting = startLookup(f.directory, "dana@partner.test");
    ASSERT_TRUE(spinUntil([&] { return f.script.fetches == 1; }));
    // Puts a file in place while the first refresh is held, so that clear has something to delete.
    f.writeFile(snapshotOf({{"dana@partner.test", dana}}, f.clock->now()));
    f.directory.clear();
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    // Clearing cancels the running fetch, and the waiting reader ends with no person instead of
    // hanging.
    EXPECT_TRUE(f.script.cancelled);
    EXPECT_EQ(waiting->person, std::nullopt);
    EXPECT_FALSE(f.dir.exists("people.json"));

    // The next load starts from nothing: a new refresh.
    f.script.immediate = true;
    f.script.next = snapshotOf({{"dana@partner.test", dana}}, f.clock->now());
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    // One fetch that was cancelled and one new one. The cancelled refresh causes no pause, unlike
    // a failed one.
    EXPECT_EQ(f.script.fetches, 2);
}

TEST(PeopleDirectory, EnrichFillsBlankNamesAndReplacesPhotos)
{
    Fixture f;
    Person photoless{QStringLiteral("Alex Kim"), std::nullopt, std::nullopt, std::nullopt};
    f.writeFile(snapshotOf({{"dana@partner.test", dana}, {"alex@quorvanta.test", photoless}}, f.clock->now()));

    Meeting meeting;
    // Three cases: a known person with a blank name and other capitals, a known person who has a
    // name of their own and an old photo, and someone the directory does not know.
    meeting.attendees = {
        Attendee{.email = "Dana@Partner.test", .name = QStringLiteral("   ")},
        Attendee{.email = "alex@quorvanta.test", .name = QStringLiteral("Alex"), .photoURL = QUrl("https://old.test/a")},
        Attendee{.email = "stranger@else.test", .photoURL = QUrl("https://old.test/s")},
    };
    // A second meeting shows that all of them are returned, in the order given.
    Meeting other = meeting;
    other.id = "second";
    const auto enriched = await(f.directory.enrich({meeting, other}));
    ASSERT_EQ(enriched.size(), 2u);
    EXPECT_EQ(enriched[1].id, "second");
    const auto &a = enriched[0].attendees;
    EXPECT_EQ(a[0].name, dana.name);
    EXPECT_EQ(a[0].photoURL, dana.photoURL);
    EXPECT_EQ(a[1].name, QStringLiteral("Alex"));
    // For a known person the directory's photo replaces the old one even when there is none, so
    // the old address is removed.
    EXPECT_EQ(a[1].photoURL, std::nullopt);
    // An unknown attendee keeps everything, the old photo included.
    EXPECT_EQ(a[2], meeting.attendees[2]);

    // An empty directory leaves meetings unchanged.
    Fixture empty;
    empty.writeFile(snapshotOf({}, empty.clock->now()));
    EXPECT_EQ(await(empty.directory.enrich({meeting})), std::vector<Meeting>{meeting});
}

TEST(PeopleDirectory, SizedPhoto)
{
    // A size suffix at the end is replaced, together with its options, and an address without one
    // gets it appended. The capital C in the last case is not taken for an option, so the new
    // suffix is added behind the old text.
    const std::pair<const char *, const char *> cases[] = {
        {"https://lh3.test/a/p1=s100", "https://lh3.test/a/p1=s96-c"},
        {"https://lh3.test/a/p1=s64-p-k-rw", "https://lh3.test/a/p1=s96-c"},
        {"https://lh3.test/a/plain", "https://lh3.test/a/plain=s96-c"},
        {"https://lh3.test/a/p1=s100-C", "https://lh3.test/a/p1=s100-C=s96-c"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PeopleDirectory::sizedPhoto(QUrl(in), 96).toString(), QString::fromLatin1(out)) << in;

    // A percent-encoded blank survives the resize and the trip through people.json.
    const QUrl encoded = PeopleDirectory::sizedPhoto(QUrl("https://lh3.test/a/p%201=s100"), 96);
    // The default text form may show the blank decoded, so the fully encoded form is compared.
    EXPECT_EQ(encoded.toString(QUrl::FullyEncoded), "https://lh3.test/a/p%201=s96-c");
    const Snapshot stored = snapshotOf({{"dana@partner.test", Person{std::nullopt, encoded, std::nullopt, std::nullopt}}},
                                       QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    const QByteArray file = QJsonDocument(stored.toJSON()).toJson();
    EXPECT_EQ(Snapshot::fromJSON(JSONReader::parse(file)), stored);
}

namespace {

// Pages of the directory fixture, `size` entries each, as the listing answers them.
QCoro::Task<PeopleDirectory::DirectoryPage> fixturePage(QJsonArray people, int size, int *requests,
                                                         std::optional<QString> token)
{
    ++*requests;
    // The page token is simply the offset of the next entry written as text; no token means the
    // start.
    const int offset = token ? token->toInt() : 0;
    QJsonArray slice;
    for (int i = offset; i < people.size() && i < offset + size; ++i)
        slice.append(people.at(i));
    QJsonObject page{{"people", slice}};
    // A token is given only while entries remain. For 320 entries in pages of 100 the offsets are
    // 0, 100, 200 and 300, and the fourth page carries none.
    if (offset + size < people.size())
        page.insert("nextPageToken", QString::number(offset + size));
    co_return PeopleDirectory::DirectoryPage::fromJSON(JSONReader(page));
}

} // namespace

TEST(PeopleDirectory, FetchAllMapsEntriesAndStopsAfterTwentyPages)
{
    const QJsonArray people =
        QJsonDocument::fromJson(QuorvantaTest::readFixture("people/directory.json")).object().value("people").toArray();
    auto clock = std::make_shared<QuorvantaTest::FakeClock>();
    int requests = 0;
    const auto all = await(PeopleDirectory::fetchAll(
        [&](std::optional<QString> token, Async::CancelToken) { return fixturePage(people, 100, &requests, token); },
        clock, {}));
    // Four pages, the last of them with 20 entries; the missing token ends the fetch.
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(all.version, 2);
    EXPECT_EQ(all.loadedAt, clock->now());
    // 320 entries, every seventh with a second address.
    EXPECT_EQ(all.people.size(), 320u + 46u);

    // The photo address comes back already resized to 96, and a missing department stays absent.
    const Person danaEntry = all.people.at("dana@partner.test");
    EXPECT_EQ(danaEntry.name, "Dana Lee");
    EXPECT_EQ(danaEntry.photoURL, QUrl("https://lh3.googleusercontent.test/a/dana=s96-c"));
    EXPECT_EQ(danaEntry.title, "Head of Partnerships");
    EXPECT_EQ(danaEntry.department, std::nullopt);
    EXPECT_EQ(all.people.at("person000@quorvanta.test").photoURL, std::nullopt); // only a default photo
    // Both addresses of an entry lead to equal persons, which is why the map has more keys than
    // there are entries.
    EXPECT_EQ(all.people.at("alias007@quorvanta.test"), all.people.at("person007@quorvanta.test"));
    EXPECT_EQ(all.people.at("person002@quorvanta.test").title, "Designer");
    EXPECT_EQ(all.people.at("person003@quorvanta.test").title, std::nullopt);

    // One entry per page: the 20th page still has a token and ends the fetch.
    requests = 0;
    const auto capped = await(PeopleDirectory::fetchAll(
        [&](std::optional<QString> token, Async::CancelToken) { return fixturePage(people, 1, &requests, token); }, clock,
        {}));
    // The limit ends the fetch without an error, and what the 20 pages held is kept: entries 0 to
    // 19.
    EXPECT_EQ(requests, 20);
    EXPECT_TRUE(capped.people.contains("person019@quorvanta.test"));
    EXPECT_FALSE(capped.people.contains("person020@quorvanta.test"));
}

// people.json reads a photo address as every record file does: a file either
// reads into a snapshot that a save writes back and reads again equal, or it
// is refused; an odd address never turns into a different one after a save.
TEST(PeopleDirectory, PhotoAddressesReadBackAsSaved)
{
    QString loneSurrogate = QStringLiteral("https://h/a");
    // Half of a surrogate pair has no valid UTF-8 form, so this text cannot pass through a JSON
    // file unchanged.
    loneSurrogate.append(QChar(0xD800));
    const QString photos[] = {
        QStringLiteral("https://h/#a#b"),        QStringLiteral("https://h/a%20b"),
        QStringLiteral("https://h/\uFFFF"),      loneSurrogate,
        QStringLiteral("https://h/a b"),         QStringLiteral("https://h/%zz"),
        QStringLiteral("https://h/p?q=1#f"),     QStringLiteral("relative/photo.png"),
    };
    for (const QString &photo : photos) {
        SCOPED_TRACE(photo.toStdString());
        const QJsonObject file{{"version", 2},
                               {"loadedAt", "2026-03-02T08:15:00Z"},
                               {"people", QJsonObject{{"dana@partner.test", QJsonObject{{"name", "Dana"}, {"photoURL", photo}}}}}};
        Snapshot read;
        // Refusing the file is an accepted outcome, so such an address is skipped. Only addresses
        // that do read must survive the save.
        try {
            read = Snapshot::fromJSON(JSONReader::parse(QJsonDocument(file).toJson(QJsonDocument::Compact)));
        } catch (const DecodingError &) {
            continue;
        }
        // An odd address must not be dropped silently; once the file has been read, the photo has
        // to be there.
        ASSERT_TRUE(read.people.at("dana@partner.test").photoURL);
        const QByteArray saved = QJsonDocument(read.toJSON()).toJson(QJsonDocument::Compact);
        Snapshot again;
        ASSERT_NO_THROW(again = Snapshot::fromJSON(JSONReader::parse(saved))) << saved.constData();
        // Compared with the first reading and not with the original text, because the reader may
        // settle on one spelling as long as that spelling is stable.
        EXPECT_EQ(again, read) << saved.constData();
    }
    // A plain photo address reads as written.
    const QJsonObject plain{{"loadedAt", "2026-03-02T08:15:00Z"},
                            {"people", QJsonObject{{"a@x.test", QJsonObject{{"photoURL", "https://h/a.png"}}}}}};
    // This file has no version, and it reads all the same; whether it is outdated is decided at
    // lookup, not while decoding.
    EXPECT_EQ(Snapshot::fromJSON(JSONReader::parse(QJsonDocument(plain).toJson())).people.at("a@x.test").photoURL,
              QUrl("https://h/a.png"));
}

TEST(PeopleDirectory, DirectoryPageDecodesStrictly)
{
    // A missing list is allowed and stays absent, whereas the wrong types below are errors.
    EXPECT_FALSE(PeopleDirectory::DirectoryPage::fromJSON(JSONReader::parse("{}")).people);
    EXPECT_THROW(PeopleDirectory::DirectoryPage::fromJSON(JSONReader::parse(R"({"people":[{"photos":[{"default":"yes"}]}]})")),
                 DecodingError);
    EXPECT_THROW(PeopleDirectory::DirectoryPage::fromJSON(JSONReader::parse(R"({"nextPageToken":5})")), DecodingError);
}

#include "testkit/FakeGoogleServer.h"
#include "testkit/GoogleTestClients.h"

TEST(PeopleDirectory, DirectoryFetchReadsThePeopleAPI)
{
    QuorvantaTest::FakeGoogleServer google;
    google.loadPeopleFixture();
    QuorvantaTest::TokenScript tokens;
    auto clock = std::make_shared<QuorvantaTest::RecordingClock>();
    // Returns the fetch as a function, so the same one is used for the good and the refused
    // download.
    const auto fetch = PeopleDirectory::directoryFetch(google.peopleBase(), GoogleAPI::Client(tokens.provider(), clock));
    const Snapshot snapshot = await(fetch(Async::CancelToken()));
    EXPECT_EQ(snapshot.people.size(), 366u);
    EXPECT_EQ(snapshot.loadedAt, clock->now());
    const auto requests = google.requests("/v1/people:listDirectoryPeople");
    // The page size of 1,000 is larger than the fixture's 320 entries, so one request brings them
    // all.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query,
              "readMask=names%2Cphotos%2CemailAddresses%2Corganizations&sources=DIRECTORY_SOURCE_TYPE_DOMAIN_PROFILE&pageSize=1000");

    // A refused page fails the whole fetch.
    google.failNext("/v1/people", 1, 403, "Not allowed", "forbidden");
    // This 403 does not name a rate limit, so it is not tried again and the single planted refusal
    // is enough.
    EXPECT_THROW(await(fetch(Async::CancelToken())), GoogleAPIError);
}

TEST(PeopleDirectory, AnAccountWithoutAnAddressIsServedByOneDownload)
{
    Fixture f;
    // No address is known for the account, so the directory has nothing to label the snapshot
    // with.
    f.signedIn = std::nullopt;
    f.script.immediate = true;
    f.script.next = snapshotOf({{"dana@partner.test", dana}}, f.clock->now(), 2, std::nullopt);
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    EXPECT_EQ(await(f.directory.person("dana@partner.test")), dana);
    // For an account with an address, a file without an owner is outdated. Here both sides lack
    // one and count as a match; otherwise each lookup would download again.
    EXPECT_EQ(f.script.fetches, 1);
    const auto stored = f.readFile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->account, std::nullopt);

    // The saved file serves the next start as well, for the fresh period.
    PeopleDirectory restarted{f.dir.filePath("people.json"), [&f] { return scriptedScope(&f.script); },
                              [&f](Async::CancelToken token) { return scriptedFetch(&f.script, token); },
                              [] { return std::optional<QString>(); }, f.clock};
    // A new directory object on the same file, with no snapshot in memory: the answer has to come
    // from disk, and the count stays at one.
    EXPECT_EQ(await(restarted.person("dana@partner.test")), dana);
    EXPECT_EQ(f.script.fetches, 1);
}

TEST(PeopleDirectory, AReaderOfTheNextAccountNeverJoinsOrGetsTheOldAccountsRefresh)
{
    Fixture f;
    auto old = startLookup(f.directory, "dana@partner.test");
    ASSERT_TRUE(spinUntil([&] { return f.script.fetches == 1; }));

    // Another account signs in while the first account's refresh runs.
    f.signedIn = QStringLiteral("next@other.test");
    auto next = startLookup(f.directory, "dana@partner.test");
    // A second fetch, although the first is still held, shows that the new reader did not join the
    // old account's refresh.
    ASSERT_TRUE(spinUntil([&] { return f.script.fetches == 2; }));
    // Both fetches wait on the same signal and receive the same people, so any difference between
    // the two readers comes from the directory's account check.
    f.script.release(snapshotOf({{"dana@partner.test", dana}}, f.clock->now()));
    ASSERT_TRUE(spinUntil([&] { return old->done && next->done; }));
    // The first account's reader is not answered once the account changed.
    EXPECT_EQ(old->person, std::nullopt);
    EXPECT_EQ(next->person, dana);
    const auto stored = f.readFile();
    ASSERT_TRUE(stored);
    // The file must carry the new account's reference; the old refresh, which ended at the same
    // time, may not leave its own there.
    EXPECT_EQ(stored->account, Log::ref(QStringLiteral("next@other.test")));
}
