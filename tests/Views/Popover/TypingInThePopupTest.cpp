// Typing a note in the real popup (the root view and its agenda) over the
// real application model, its outside services faked: the user opens the
// next meeting's note, clicks into it, types, pauses past the autosave and
// types on. Nothing the model publishes meanwhile (the saved edit, people
// briefs, the meeting going live, a refresh) nor a change of colours touches
// the editor, and every way of leaving stores every character for the
// account and meeting it was typed in.
#include "Views/ActiveWindow.h"
#include "App/AppModelPrepFixture.h"
#include "testkit/AppModelViewPeer.h"

#include "Presentation/PopoverViewState.h"
#include "Presentation/Theme.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Editor/NoteTextView.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/Prep/PeopleBriefList.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Popover/PopoverAgenda.h"
#include "Views/Shared/PillButton.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace AppTest;
using namespace std::chrono_literals;

namespace {

const QString second = QStringLiteral("lee@elsewhere.test");

class TypingInThePopup : public PrepModelTest {
protected:
    void SetUp() override
    {
        PrepModelTest::SetUp();
        Theme::shared().setReduceMotion(true);
        // Today at 10:00: the review at 10:05 is the next meeting, the hero card.
        google.setEvents("primary", QJsonArray{event("review", kst(3, 2, 10, 5)), event("planning", kst(3, 2, 15))});
        account->signedIn = true;
        account->address = me;
        model = std::make_unique<AppModel>(prepDeps());
        model->start();
        // The first refresh runs once the stored sign-in has been read.
        ASSERT_TRUE(spinUntil([this] { return model->lastRefresh().has_value(); }));
        settle();
        ASSERT_EQ(model->meetings().size(), 2u);
        reviewID = model->meetings()[0].id;
        planningID = model->meetings()[1].id;

        MenuContentView::Dependencies d;
        d.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        d.location = [] { return AppMover::Location::installed; };
        d.googleConfigured = [] { return true; };
        d.timeZone = [this] { return zone; };
        d.quit = [] {};
        view = std::make_unique<MenuContentView>(*model, d);
        ASSERT_TRUE(showActive(view.get()));
        drainEvents();
    }
    void TearDown() override
    {
        view.reset();
        Theme::shared().setScheme(Theme::Scheme::light);
        Theme::shared().setReduceMotion(false);
        PrepModelTest::TearDown();
    }

    HeroCard *hero() const { return view->agenda()->heroCard(); }
    PrepNoteCard *heroNoteCard() const { return hero() ? qobject_cast<PrepNoteCard *>(hero()->noteCard()) : nullptr; }

    // Unfolds the hero's note (its note is made on opening), clicks into the
    // note text and waits for the editor to take the keyboard.
    NoteEditor *openHeroEditor()
    {
        EXPECT_TRUE(hero());
        if (!hero())
            return nullptr;
        QTest::mouseClick(hero()->prepButton(), Qt::LeftButton, {}, hero()->prepButton()->rect().center());
        settlePrep(reviewID);
        EXPECT_TRUE(spinUntil([this] { return heroNoteCard() && heroNoteCard()->note(); }));
        EditableNote *note = heroNoteCard() ? heroNoteCard()->note() : nullptr;
        if (!note)
            return nullptr;
        QTest::mouseClick(note->noteView(), Qt::LeftButton, {}, QPoint(8, 8));
        EXPECT_TRUE(spinUntil([note] { return note->editor() && note->editor()->hasFocus(); }));
        return note->editor();
    }

    // Keys go where the keyboard is, as the user's do.
    static void type(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the keyboard";
        QTest::keyClicks(focus, text);
    }

    // Types, pauses past the autosave (which stores the edit and republishes
    // it), and types on.
    void typeWithAPause()
    {
        type(QStringLiteral(" Ask about"));
        clock->advance(1s);
        drainEvents();
        ASSERT_TRUE(model->noteEdits().contains(reviewID)) << "the autosave stored nothing";
        type(QStringLiteral(" pricing."));
    }

    QString storedText(const QString &meetingID) const
    {
        QFile file(dir.filePath("notes.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(meetingID).toObject().value("text").toString();
    }

    const QString typed = QStringLiteral("Note for review. Ask about pricing.");
    QString reviewID;
    QString planningID;
    std::unique_ptr<MenuContentView> view;
};

} // namespace

TEST_F(TypingInThePopup, EveryCharacterTypedAcrossAnAutosaveIsStoredOnEveryWayOut)
{
    struct Case {
        const char *name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"a click elsewhere in the popup", [this] { QTest::mouseClick(view->titleLabel(), Qt::LeftButton); }},
        {"the day changes", [this] { model->showDay(1, false); }},
        // The crash reporter's handler of SIGTERM announces the quit the same way before it exits.
        {"the application quits (or is terminated)",
         [] { QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection); }},
        {"the popup closes", [this] { view->hide(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!view->isVisible())
            ASSERT_TRUE(showActive(view.get()));
        model->showDay(0, false);
        view->viewState().setExpandedID(std::nullopt);
        drainEvents();
        // Each case starts from the generated note.
        model->saveNote(model->meetings()[0], QStringLiteral("Note for review."), QStringLiteral("Note for review."));
        NoteEditor *editor = openHeroEditor();
        ASSERT_TRUE(editor);
        typeWithAPause();
        // The day navigator's keys stay off while the note is edited: the
        // arrow moves the caret, not the popup to tomorrow.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        EXPECT_EQ(model->dayOffset(), 0);

        c.leave();
        drainEvents();
        EXPECT_EQ(model->noteEdits().value(reviewID).text, typed);
        EXPECT_EQ(storedText(reviewID), typed);
        EXPECT_FALSE(view->viewState().editingNote());
    }
}

TEST_F(TypingInThePopup, WhatTheModelPublishesWhileTypingLeavesTheEditorAsItIs)
{
    NoteEditor *opened = openHeroEditor();
    ASSERT_TRUE(opened);
    QPointer<NoteEditor> editor(opened);
    type(QStringLiteral(" Ask"));
    // A Korean syllable still being composed.
    QInputMethodEvent composing(QString::fromUtf8("하"), {});
    QApplication::sendEvent(editor, &composing);
    const int caret = editor->textCursor().position();

    const auto unchanged = [&](const char *what) {
        drainEvents();
        ASSERT_TRUE(editor) << what << ": the editor was destroyed";
        EXPECT_TRUE(editor->hasFocus()) << what;
        EXPECT_EQ(editor->text(), QStringLiteral("Note for review. Ask")) << what;
        EXPECT_EQ(editor->preedit(), QString::fromUtf8("하")) << what;
        EXPECT_EQ(editor->textCursor().position(), caret) << what;
        EXPECT_TRUE(view->viewState().editingNote()) << what;
        EXPECT_EQ(QApplication::focusWidget(), editor.data()) << what;
    };

    // The autosave stores the text typed so far.
    clock->advance(1s);
    unchanged("the autosave");
    ASSERT_TRUE(model->noteEdits().contains(reviewID));

    // The meeting's people arrive; the user unfolds their list; their briefs are made.
    std::vector<BriefItem> people;
    for (const char *name : {"kim", "lee", "park"}) {
        BriefItem item;
        item.brief.email = QString::fromLatin1(name) + QStringLiteral("@partner.test");
        item.brief.name = QString::fromLatin1(name);
        item.isLoading = true;
        people.push_back(item);
    }
    AppModelViewPeer::setPeople(*model, reviewID, people);
    unchanged("the people arriving");
    QPointer<PeopleBriefList> list = heroNoteCard()->people();
    ASSERT_TRUE(list);
    list->toggle();
    ASSERT_TRUE(list->isExpanded());
    for (BriefItem &item : people) {
        item.isLoading = false;
        item.brief.summary = QStringLiteral("Runs the board.");
    }
    AppModelViewPeer::setPeople(*model, reviewID, people);
    unchanged("the people briefs made");
    EXPECT_EQ(heroNoteCard()->people(), list.data());
    EXPECT_TRUE(list && list->isExpanded()) << "the unfolded people folded again";

    // The meeting begins: the hero card turns live at the minute tick.
    clock->set(kst(3, 2, 10, 5, 30));
    model->tick();
    unchanged("the meeting going live");
    EXPECT_TRUE(hero()->isLive());

    Theme::shared().setScheme(Theme::Scheme::dark);
    unchanged("the dark colour scheme");
    Theme::shared().setScheme(Theme::Scheme::light);
    unchanged("the light colour scheme");

    Async::startVoid(model->refresh());
    settle();
    unchanged("a refresh");
}

TEST_F(TypingInThePopup, AnAccountSwitchInsideTheAutosaveDelayKeepsTheTextOutOfTheNextAccount)
{
    NoteEditor *editor = openHeroEditor();
    ASSERT_TRUE(editor);
    type(QStringLiteral(" Ask about pricing."));
    // The other account signs in and its switch ends well inside the 0.8 s
    // before the autosave: the editor is still open with unsaved words.
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    account->nextCredential = FakeGoogleAccount::credential(second);
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();
    clock->advance(1s);
    drainEvents();
    AppModel::waitForFileWrites();

    EXPECT_EQ(model->googleEmail(), second);
    EXPECT_TRUE(model->noteEdits().isEmpty());
    QFile notes(dir.filePath("notes.json"));
    if (notes.open(QIODevice::ReadOnly))
        EXPECT_FALSE(notes.readAll().contains("pricing"));
    EXPECT_TRUE(await(searchIndex->search(QStringLiteral("pricing"), 10, clock->now())).isEmpty());
}

TEST_F(TypingInThePopup, SigningInAgainToTheSameAccountKeepsEveryCharacter)
{
    NoteEditor *editor = openHeroEditor();
    ASSERT_TRUE(editor);
    typeWithAPause();
    account->nextCredential = FakeGoogleAccount::credential(me.toUpper());
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(model->noteEdits().value(reviewID).text, typed);
    EXPECT_EQ(storedText(reviewID), typed);
}

TEST_F(TypingInThePopup, TheCaretStaysInSightWhileTyping)
{
    // A note longer than the popup's agenda can show: the caret starts at its end.
    QString longNote;
    for (int line = 1; line <= 80; ++line)
        longNote += QStringLiteral("Line %1 of the prep note.\n").arg(line);
    model->saveNote(model->meetings()[0], QStringLiteral("Note for review."), longNote.trimmed());
    drainEvents();
    NoteEditor *editor = openHeroEditor();
    ASSERT_TRUE(editor);
    QScrollArea *area = view->agendaArea();
    const auto caretShown = [&] {
        drainEvents();
        const QRect caret = editor->cursorRect();
        const QPoint top = editor->viewport()->mapTo(area->viewport(), caret.topLeft());
        return top.y() >= 0 && top.y() + caret.height() <= area->viewport()->height();
    };
    EXPECT_TRUE(spinUntil(caretShown, 2s)) << "the caret at the end of the note is out of sight";
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    type(QStringLiteral("More below."));
    EXPECT_TRUE(spinUntil(caretShown, 2s)) << "typing went on out of sight";
    // Back at the top of the note, the agenda scrolls back up to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil(caretShown, 2s)) << "the caret at the top is out of sight";
}
