/*
 * Tests the model's search field, the answer card that askKavri() fills, and the documents the
 * model writes to the search index. Typing goes through a pause on the test's clock and then a
 * search of a real index, while an answer also needs a chat request to a fake AI server. The tests
 * therefore move the clock for the pauses and time limits, and spin the event loop for the work
 * done elsewhere. The index is filled before the model is asked, and writes the model starts by
 * itself must be given time to land before the index is read.
 */
#include "AppModelSearchPeer.h"

#include "App/SearchDocuments.h"
#include "Services/AI/ManagedAI.h"
#include "Services/Search/SearchPrompt.h"

using namespace AppTest;
using namespace std::chrono_literals;

namespace {

// The ID must have the form the model uses, or its updates and removals would miss the document:
// "r1" becomes document "m:primary|r1" for meeting "primary|r1".
SearchIndex::Doc meetingDoc(const QString &id, const QString &title, const QDateTime &at, const QString &body = {})
{
    return SearchIndex::Doc{"m:primary|" + id, SearchIndex::Kind::meeting, "primary|" + id, title, body, {}, at};
}

class Search : public OrchestrationTest {
protected:
    void SetUp() override
    {
        OrchestrationTest::SetUp();
        // Keywords for a thin search, an answer with a citation otherwise.
        rig.server.setChatHandler([](const FakeAIServer::ChatCall &call) {
            // The system prompt tells the two kinds of request apart. The empty keyword list
            // leaves a thin search as it was, which is why the answers below are logged with
            // "expanded" false.
            if (call.system == SearchPrompt::keywordPrompt())
                return FakeAIServer::answer(QStringLiteral("{\"keywords\": []}"));
            return FakeAIServer::answer(QStringLiteral("The roadmap review is at two [1]."));
        });
    }

    // Waits for the write, so that a search started afterwards finds the documents. The index
    // returns how many it took in, and all of them must be there.
    void index(const QList<SearchIndex::Doc> &docs) { ASSERT_EQ(await(searchIndex->upsert(docs)), docs.size()); }
    void indexThreeRoadmaps()
    {
        // "Roadmap" matches three documents, one each from the past, today and tomorrow, and
        // "budget" matches one. The tests pick their text by these counts.
        index({meetingDoc("r1", "Roadmap review", kst(3, 2, 14)), meetingDoc("r2", "Roadmap follow-up", kst(3, 3, 9)),
               meetingDoc("r3", "Roadmap kickoff", kst(2, 20, 9)), meetingDoc("b1", "Budget sync", kst(3, 2, 16))});
    }
    static QStringList titles(const QList<SearchIndex::Hit> &hits)
    {
        QStringList out;
        for (const auto &hit : hits)
            out << hit.title;
        // Sorted by title, because these tests check which documents were found and not how they
        // rank.
        out.sort();
        return out;
    }
    // Lets the debounce pass and the search end.
    void searchSettles()
    {
        // The pause runs on the test's clock, but the search itself takes real time. Advancing
        // alone would not finish it, and spinning alone would never end the pause.
        clock->advance(AppModel::searchDebounce);
        ASSERT_TRUE(spinUntil([&] { return !model->isSearching(); }));
    }
    void answerSettles()
    {
        // A card that doesn't exist counts as not settled, so the tests can read the answer after
        // this without checking for it first.
        ASSERT_TRUE(spinUntil([&] { return model->searchAnswer() && !model->searchAnswer()->isLoading; }));
    }
};

// ---- Typing ----

TEST_F(Search, BlankTextSearchesNothing)
{
    auto &model = make();
    model.updateSearch("road");
    drainEvents();
    EXPECT_TRUE(model.isSearching());
    // The one sleep is the pause after the keystroke. The model already reports that it is
    // searching, though the index has not been asked.
    EXPECT_EQ(clock->pendingSleeps(), 1);

    model.updateSearch("  ");
    drainEvents();
    EXPECT_EQ(model.searchQuery(), "  ");
    EXPECT_TRUE(model.searchHits().isEmpty());
    EXPECT_FALSE(model.isSearching());
    // Blank text cancels the waiting search instead of letting it run and ignoring its result.
    // Advancing by a second afterwards therefore brings nothing.
    EXPECT_EQ(clock->pendingSleeps(), 0);
    clock->advance(1s);
    EXPECT_TRUE(model.searchHits().isEmpty());
}

TEST_F(Search, BurstOfKeystrokesRunsOneSearchForTheLastText)
{
    indexThreeRoadmaps();
    auto &model = make();
    int published = 0;
    QObject::connect(&model, &AppModel::searchHitsChanged, [&] { ++published; });

    // Every keystroke starts the pause anew. After four of them 400 ms have passed, but only 100
    // ms since the last one.
    for (const QString text : {"b", "bu", "bud", "budg"}) {
        model.updateSearch(text);
        clock->advance(100ms); // each keystroke comes before the last one's pause ends
    }
    EXPECT_EQ(clock->pendingSleeps(), 1);
    EXPECT_TRUE(model.isSearching());
    EXPECT_EQ(published, 0);

    // 100 + 49 = 149 ms since the last keystroke is still too early; one more millisecond
    // completes the pause of 150 ms and starts the search.
    clock->advance(49ms);
    EXPECT_TRUE(model.isSearching());
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return !model.isSearching(); }));
    EXPECT_EQ(titles(model.searchHits()), QStringList{"Budget sync"});
    EXPECT_EQ(published, 1);
    EXPECT_EQ(model.searchQuery(), "budg");
}

TEST_F(Search, HitsThatArriveAfterTheTextChangedAreDropped)
{
    indexThreeRoadmaps();
    auto &model = make();
    // Each announcement is stored with the text that was in the field at that moment, so hits
    // shown under the wrong query would be visible in the list.
    std::vector<std::pair<QString, QStringList>> published;
    QObject::connect(&model, &AppModel::searchHitsChanged,
                     [&] { published.emplace_back(model.searchQuery(), titles(model.searchHits())); });

    // A long write keeps the index busy, so the first search's answer comes
    // only after the user has typed on.
    QList<SearchIndex::Doc> filler;
    for (int i = 0; i < 6000; ++i)
        filler.append(meetingDoc(QString::number(i), QStringLiteral("Filler %1").arg(i), kst(1, 1, 9), "lorem ipsum"));
    // Not awaited yet: the searches below have to be started while this write is still running.
    auto writing = searchIndex->upsert(filler);

    // The pause for "roadmap" ends before "budget" is typed, so that search has really been
    // started. Stopping the pause is not enough here; its late result has to be dropped.
    model.updateSearch("roadmap");
    clock->advance(AppModel::searchDebounce);
    model.updateSearch("budget");
    clock->advance(AppModel::searchDebounce);
    await(std::move(writing));
    ASSERT_TRUE(spinUntil([&] { return !model.isSearching(); }));
    drainEvents();

    EXPECT_EQ(published, (std::vector<std::pair<QString, QStringList>>{{"budget", {"Budget sync"}}}));
}

// ---- Asking ----

TEST_F(Search, AnswerWithSourcesCarriesItsOwnOperationID)
{
    indexThreeRoadmaps();
    auto &model = make();
    model.updateSearch("roadmap");
    // Asked right after typing, with the clock standing still: the answer does its own search and
    // doesn't depend on the pause or on the hits in the list.
    model.askKavri();
    ASSERT_TRUE(model.searchAnswer());
    // The card is there as soon as askKavri() returns, loading and with nothing but its question,
    // so the view has something to show while the answer is made.
    EXPECT_EQ(*model.searchAnswer(), (AppModel::SearchAnswer{"roadmap", std::nullopt, std::nullopt, true, {}}));
    answerSettles();

    const auto &answer = *model.searchAnswer();
    EXPECT_EQ(answer.question, "roadmap");
    EXPECT_EQ(answer.text, "The roadmap review is at two [1].");
    EXPECT_EQ(answer.error, std::nullopt);
    EXPECT_EQ(titles(answer.sources), (QStringList{"Roadmap follow-up", "Roadmap kickoff", "Roadmap review"}));
    const auto ok = logged("search.answer_ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].cat, Log::Category::kavri);
    EXPECT_EQ(field(ok[0], "hits"), "3");
    EXPECT_EQ(field(ok[0], "expanded"), "false");
    EXPECT_TRUE(ok[0].fields->contains("ms"));
    const QString op = field(ok[0], "op");
    EXPECT_TRUE(op.startsWith("search-")) << op.toStdString();
    // The chat request's ID is the operation's ID followed by a dot and more, so a logged answer
    // can be matched with the requests made for it.
    EXPECT_TRUE(rig.server.lastChat().requestID.startsWith(op + ".")) << rig.server.lastChat().requestID.toStdString();

    // The card stays only while the field holds exactly its question.
    model.updateSearch("roadmap");
    EXPECT_TRUE(model.searchAnswer());
    // The texts are compared as they are, without trimming: one trailing space already makes it
    // another question and removes the card.
    model.updateSearch("roadmap ");
    EXPECT_FALSE(model.searchAnswer());
}

TEST_F(Search, AnswerCardStates)
{
    index({meetingDoc("b1", "Budget sync", kst(3, 2, 16))});
    auto &model = make();

    // A blank field asks nothing.
    model.updateSearch("   ");
    model.askKavri();
    EXPECT_FALSE(model.searchAnswer());

    // Nothing matches, even after the keyword request: no sources, and no failure.
    model.updateSearch("holiday plans");
    model.askKavri();
    answerSettles();
    // The message sits in the card's error field and the text stays empty, yet the log counts this
    // as a successful answer with 0 hits.
    EXPECT_EQ(*model.searchAnswer(), (AppModel::SearchAnswer{"holiday plans", std::nullopt,
                                                              "Nothing in your meetings or notes matches that yet.",
                                                              false, {}}));
    const auto ok = logged("search.answer_ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(field(ok[0], "hits"), "0");
    EXPECT_EQ(field(ok[0], "expanded"), "false");

    // The language model fails.
    rig.server.setChatHandler([](const FakeAIServer::ChatCall &) { return FakeAIServer::error(500, "overloaded"); });
    model.updateSearch("budget");
    model.askKavri();
    answerSettles();
    ASSERT_TRUE(model.searchAnswer()->error);
    EXPECT_FALSE(model.searchAnswer()->text);
    EXPECT_TRUE(model.searchAnswer()->sources.isEmpty());
    const auto failed = logged("search.answer_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(failed[0].cat, Log::Category::kavri);
    EXPECT_EQ(failed[0].msg, model.searchAnswer()->error);
    EXPECT_EQ(field(failed[0], "http.status"), "500");
    // The server was reached and answered with status 500, so the entry says nothing about being
    // offline.
    EXPECT_FALSE(failed[0].fields->contains("offline"));

    // No AI server: the card says so at once, without a request or a log entry.
    aiConfigured = false;
    // Counted before asking, to show that no request goes out. The card is then compared directly
    // after askKavri(), already finished, with no wait in between.
    const int chats = rig.server.chatCount();
    log.clear();
    model.updateSearch("budget again");
    model.askKavri();
    EXPECT_EQ(*model.searchAnswer(),
              (AppModel::SearchAnswer{"budget again", std::nullopt, ManagedAI::ManagedError::notAvailable().description(),
                                      false, {}}));
    drainEvents();
    EXPECT_EQ(rig.server.chatCount(), chats);
    EXPECT_TRUE(logged("search.answer_failed").empty());
    EXPECT_TRUE(logged("search.answer_ok").empty());
}

// A language model that takes the request in and never answers: the card
// stops loading within the user's wait (not after the keyword request's and
// then the answer's own limits) and names the timeout; once the server
// answers again, the next question gets its answer.
TEST_F(Search, AHungLanguageModelEndsTheAnswerAsATimeoutWithinTheWait)
{
    index({meetingDoc("r1", "Roadmap review", kst(3, 2, 14))}); // one hit: the keyword request comes first
    auto &model = make();
    rig.server.setChatHandler([](const FakeAIServer::ChatCall &) { return FakeHttpServer::Response::hung(); });
    model.updateSearch("roadmap");
    // The search for the typed text is finished first, so only the answer's own wait is left when
    // the clock moves below.
    searchSettles();
    model.askKavri();
    // The request must have reached the server before the clock moves, so that the time really
    // passes while the model waits for a reply.
    ASSERT_TRUE(spinUntil([&] { return rig.server.http().hangingCount() == 1; }));
    // One second before the limit the card is still loading; the next second ends it.
    clock->advance(std::chrono::seconds(AppModel::answerWaitSeconds - 1));
    drainEvents();
    ASSERT_TRUE(model.searchAnswer());
    EXPECT_TRUE(model.searchAnswer()->isLoading);
    clock->advance(1s);
    answerSettles();
    EXPECT_EQ(model.searchAnswer()->error, QStringLiteral("The request timed out."));
    EXPECT_FALSE(model.searchAnswer()->text);
    EXPECT_EQ(rig.server.chatCount(), 1); // no second wait for the answer itself
    const auto failed = logged("search.answer_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_FALSE(failed[0].fields->contains("offline"));

    rig.server.setChatHandler([](const FakeAIServer::ChatCall &call) {
        if (call.system == SearchPrompt::keywordPrompt())
            return FakeAIServer::answer(QStringLiteral("{\"keywords\": []}"));
        return FakeAIServer::answer(QStringLiteral("The roadmap review is at two [1]."));
    });
    rig.server.http().releaseHung();
    // Asks the same question again. The card goes back to loading before the call returns, so
    // answerSettles() waits for the new answer and can't stop at the old failure.
    model.askKavri();
    answerSettles();
    EXPECT_EQ(model.searchAnswer()->text, "The roadmap review is at two [1].");
    EXPECT_FALSE(model.searchAnswer()->error);
}

TEST_F(Search, ClearingDuringALoadingAnswerLeavesNoTrace)
{
    indexThreeRoadmaps();
    auto &model = make();
    // This reply is used once, for the next chat request. The second question below gets its
    // answer from the handler set in SetUp().
    rig.server.queueChat(FakeHttpServer::Response{200, FakeAIServer::answer("Late answer [1].").body, "application/json",
                                                  {}, 300});
    model.updateSearch("roadmap");
    model.askKavri();
    // Clearing has to meet a request already under way; cleared sooner, the test would not cover a
    // reply that arrives after the cancel.
    ASSERT_TRUE(spinUntil([&] { return rig.server.chatCount() == 1; }));
    model.clearSearch();
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_FALSE(model.searchAnswer());
    EXPECT_FALSE(model.isSearching());

    // A later question is answered; the cancelled one never shows.
    model.updateSearch("roadmap review");
    model.askKavri();
    answerSettles();
    EXPECT_EQ(model.searchAnswer()->question, "roadmap review");
    EXPECT_EQ(model.searchAnswer()->text, "The roadmap review is at two [1].");
    // The one entry belongs to the second question. A cancelled answer is logged neither as a
    // success nor as a failure.
    EXPECT_EQ(logged("search.answer_ok").size(), 1u);
    EXPECT_TRUE(logged("search.answer_failed").empty());
}

TEST_F(Search, AnAccountChangeClearsTheSearch)
{
    indexThreeRoadmaps();
    auto &model = makeSignedIn();
    model.updateSearch("roadmap");
    searchSettles();
    model.askKavri();
    // The account changes while the answer is still loading. The events are drained before the
    // card is checked, so an answer that slipped through would have had the chance to appear.
    model.publishGoogleAccount(true, QStringLiteral("other@quorvanta.test"), {});
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_TRUE(model.searchHits().isEmpty());
    EXPECT_FALSE(model.isSearching());
    drainEvents();
    EXPECT_FALSE(model.searchAnswer());
}

// ---- Documents ----

class SearchDocs : public Search {
protected:
    // Lets the fire-and-forget index writes reach the database.
    void indexSettles()
    {
        // Reading no dates waits behind the writes already queued in the index. Draining the
        // events can start further writes, so the two steps are repeated a few times.
        for (int i = 0; i < 4; ++i) {
            await(searchIndex->noteDates({}));
            drainEvents();
        }
    }
    // Takes meeting IDs, not document IDs, and despite its name also finds the dates of meeting
    // documents, not just of notes.
    QHash<QString, QDateTime> dates(const QStringList &ids) { return await(searchIndex->noteDates(ids)); }
};

TEST_F(SearchDocs, RefreshIndexesTodayAndACompleteFetchRemovesWhatLeft)
{
    // Three documents from before the refresh: one whose meeting is no longer in the answer, one
    // whose meeting is now declined, and one outside the day that was fetched.
    index({meetingDoc("gone", "Cancelled sync", kst(3, 2, 13)), meetingDoc("declined", "Old doc", kst(3, 2, 15)),
           meetingDoc("tomorrow", "Outside the day", kst(3, 3, 10))});
    google.setEvents("primary",
                     QJsonArray{event("a", kst(3, 2, 11), 30,
                                      {{"location", "Room 4"},
                                       {"description", "Quarterly numbers"},
                                       {"attendees", QJsonArray{QJsonObject{{"email", me}, {"self", true}},
                                                                QJsonObject{{"email", "kim@partner.test"},
                                                                            {"displayName", "Kim Ana"}}}}}),
                                answered("declined", kst(3, 2, 15), "declined")});
    auto &model = makeSignedIn();
    await(model.refresh());
    indexSettles();

    const auto stored = dates({"primary|a", "primary|declined", "primary|gone", "primary|tomorrow"});
    EXPECT_EQ(stored.value("primary|a"), kst(3, 2, 11));
    EXPECT_FALSE(stored.contains("primary|declined")); // never indexed, and its old document went
    EXPECT_FALSE(stored.contains("primary|gone"));
    EXPECT_EQ(stored.value("primary|tomorrow"), kst(3, 3, 10)); // outside the window
    // The word occurs only in the event's description and the name below only among its attendees,
    // so both must have gone into the document along with the title.
    const auto hits = await(searchIndex->search("Quarterly", 20, clock->now()));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, "a");
    EXPECT_EQ(await(searchIndex->search("Kim Ana", 20, clock->now())).size(), 1);
}

TEST_F(SearchDocs, WithoutAWindowNothingIsRemoved)
{
    index({meetingDoc("gone", "Cancelled sync", kst(3, 2, 13))});
    auto &model = make();
    Meeting declined = meeting("d", kst(3, 2, 9));
    declined.selfResponse = "declined";
    // Without a window the list doesn't claim to be complete for a span of time, so a meeting that
    // isn't in it can't be taken as deleted.
    AppModelSearchPeer::index(model, {meeting("a", kst(3, 2, 11)), declined}, std::nullopt);
    indexSettles();
    const auto stored = dates({"primary|a", "primary|d", "primary|gone"});
    // The two are "a", just written, and "gone", left in place. The declined "d" is not indexed
    // here either.
    EXPECT_EQ(stored.keys().size(), 2);
    EXPECT_TRUE(stored.contains("primary|a"));
    EXPECT_TRUE(stored.contains("primary|gone"));
}

TEST_F(SearchDocs, NoteEditsKeepTheirMeetingsDay)
{
    const auto edit = [](const QString &id, const QString &sentence) {
        // The last two texts are the note as generated and as edited. They differ by the added
        // sentence, which is what the search further down looks for.
        return NoteEdit{"primary|" + id, "Title " + id, "Generated text.", "Generated text. " + sentence, kst(3, 1, 9)};
    };
    // b's note was indexed before, on its meeting's day; d's edit has been deleted since.
    index({SearchIndex::Doc{"n:primary|b", SearchIndex::Kind::note, "primary|b", "Title b", "old", {}, kst(1, 5, 9)},
           SearchIndex::Doc{"n:primary|d", SearchIndex::Kind::note, "primary|d", "Title d", "Gone thought", {},
                            kst(2, 1, 9)}});
    auto &model = make();
    AppModelSearchPeer::setMeetings(model, {meeting("a", kst(3, 2, 11))});
    AppModelSearchPeer::setNoteEdits(model, {{"primary|a", edit("a", "Ask about the alpha pilot.")},
                                             {"primary|b", edit("b", "Bring the beta contract.")},
                                             {"primary|c", edit("c", "Call about the gamma order.")}});
    // "d" is passed although it has no edit any more. Naming it is what tells the model to remove
    // the document the index still holds for it.
    AppModelSearchPeer::indexNotes(model, {"primary|a", "primary|b", "primary|c", "primary|d"});
    // The notes' documents are made off the main thread before they are written.
    ASSERT_TRUE(spinUntil([&] { return dates({"primary|a", "primary|b", "primary|c"}).size() == 3; }));
    // The wait above ends once a, b and c have dates and says nothing about d, so the removal gets
    // its own time to finish.
    indexSettles();

    const auto stored = dates({"primary|a", "primary|b", "primary|c", "primary|d"});
    EXPECT_EQ(stored.value("primary|a"), kst(3, 2, 11)); // the loaded meeting's start
    EXPECT_EQ(stored.value("primary|b"), kst(1, 5, 9)); // the day it already had
    EXPECT_EQ(stored.value("primary|c"), kst(3, 1, 9)); // when it was edited
    EXPECT_FALSE(stored.contains("primary|d"));
    const auto hits = await(searchIndex->search("beta contract", 20, clock->now()));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].kinds, QList<SearchIndex::Kind>{SearchIndex::Kind::note});
}

TEST_F(SearchDocs, PrepNotesAndBriefsAreIndexed)
{
    auto &model = make();
    PrepNote note;
    note.text = "Bring the quarterly numbers.";
    model.indexPrepNote(note, meeting("a", kst(3, 2, 11)));
    // Passed first and with a later day, so the search below would return a second hit if a brief
    // without a summary were indexed.
    model.indexBrief(dailyBrief("2026-03-03", std::nullopt), kst(3, 3, 8)); // no summary: nothing to find
    model.indexBrief(dailyBrief("2026-03-02"), kst(3, 2, 8));
    indexSettles();
    auto hits = await(searchIndex->search("quarterly", 20, clock->now()));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].kinds, QList<SearchIndex::Kind>{SearchIndex::Kind::prep});
    EXPECT_EQ(hits[0].meetingID, "primary|a");
    // These words are one of the brief's focus points and not part of its summary, so the points
    // must be in the document too.
    hits = await(searchIndex->search("Book a car", 20, clock->now()));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].docID, "b:2026-03-02");
    // The brief was handed over with 08:00, but its document is dated to the start of that day.
    EXPECT_EQ(hits[0].at, kst(3, 2, 0));
}

} // namespace
