// The note editor driven with keys, clicks and input-method events: what it
// colours and when, how editing ends, and that no typed text goes missing.
#include "Views/ActiveWindow.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"
#include "testkit/WatchedFifo.h"

#include "Presentation/NoteStyle.h"
#include "Views/Editor/NoteEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;
using Range = NoteDocumentText::Range;

namespace {

// A window holding the editor, a button that takes no keyboard focus and one
// that does, and an Escape shortcut of the window.
struct EditorWindow {
    // The editor is handed this same clock, so its pause runs out when a case advances the clock
    // and never by real time.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Adding the editor to the window's layout gives it to the window, so this pointer dangles
    // once the window is reset.
    NoteEditor *editor = nullptr;
    QPushButton *plainButton = new QPushButton(QStringLiteral("Plain"));
    QPushButton *focusButton = new QPushButton(QStringLiteral("Focus"));
    int commits = 0;
    QString committedText;
    int windowEscapes = 0;

    // The editor opens with text and measures the user's passages against base. Equal arguments
    // start a note with nothing of the user's in it, an empty base one that is wholly theirs.
    EditorWindow(const QString &text, const QString &base)
    {
        // The callback reads the text at the moment of the commit, so a case can tell what was
        // already in the note by then. It goes through the editor member, which is null until the
        // constructor has returned, so no commit may come before that.
        editor = new NoteEditor(text, base, [this] {
            ++commits;
            committedText = editor->text();
        }, clock);
        // A click here moves no focus, so editing can end only because the editor notices the
        // click itself. A click on the other button would also take its focus away.
        plainButton->setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(editor);
        layout->addWidget(plainButton);
        layout->addWidget(focusButton);
        // Counts the Escapes that the editor lets through to its window.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        QObject::connect(escape, &QShortcut::activated, [this] { ++windowEscapes; });
        window->resize(320, 200);
        // EXPECT, since gtest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(showActive(window.get()));
        QCoreApplication::processEvents();
        // The cases type into the editor and watch it lose focus, so it must have the focus before
        // they begin.
        EXPECT_TRUE(editor->hasFocus());
    }

    // The window goes first: closing it ends the editing, and what that
    // saves reaches the other members, which must still be there.
    ~EditorWindow() { window.reset(); }

    // Closes each range with a bar, so that two ranges differ from one that covers both: ranges
    // {0,1} and {2,2} of "a-bc" give "a|bc|". No ranges give an empty string.
    QString userText() const
    {
        QString out;
        for (const Range &range : editor->userRanges())
            out += editor->text().mid(range.start, range.length) + QLatin1Char('|');
        return out;
    }
};

// Sends a composition in progress, with nothing to commit. A further call replaces the composed
// text instead of adding to it. The event is handled before sendEvent returns, so it can live on
// the stack.
void preedit(QWidget *target, const QString &text)
{
    QInputMethodEvent event(text, {});
    QApplication::sendEvent(target, &event);
}

// Ends a composition: the event's own preedit is empty, which clears what was being composed, and
// the commit string goes into the text in its place.
void commitInput(QWidget *target, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Two stages of colouring: a typed key extends the user's range at once, and the diff against the
// base corrects the ranges after 250 ms without a key. The restyled signal stands for the second
// stage alone.
TEST(NoteEditor, TypedTextIsTheUsersAtOnceAndTheDiffRunsAfterAPause)
{
    EditorWindow w(QStringLiteral("Agenda review"), QStringLiteral("Agenda review"));
    EXPECT_EQ(w.userText(), QString());
    QSignalSpy restyles(w.editor, &NoteEditor::restyled);
    QSignalSpy edits(w.editor, &NoteEditor::textEdited);

    // Typing continuously: each key is in the user colour at once; no diff
    // runs while the pauses stay under 0.25 s.
    for (const QChar ch : QStringLiteral(" notes")) {
        // The clock moves before the key, so no time has passed since the last key when the loop
        // ends. The 249 ms and 1 ms below then make up exactly the 250 ms pause. The loop itself
        // spans 1.2 s, which shows that each key starts the pause anew.
        w.clock->advance(200ms);
        QTest::keyClick(w.editor, ch.toLatin1());
    }
    EXPECT_EQ(w.editor->text(), QStringLiteral("Agenda review notes"));
    EXPECT_EQ(w.userText(), QStringLiteral(" notes|"));
    EXPECT_EQ(restyles.count(), 0);
    // One signal for each of the six keys, carrying the whole text and not just the character
    // added.
    EXPECT_EQ(edits.count(), 6);
    EXPECT_EQ(edits.last().first().toString(), QStringLiteral("Agenda review notes"));

    // Select a word; the pause's diff keeps the selection.
    QTextCursor cursor = w.editor->textCursor();
    // Anchor at 0 and caret at 6 select "Agenda", away from the typed word, so a restyle that
    // reset the cursor would show.
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    w.editor->setTextCursor(cursor);
    w.clock->advance(249ms);
    EXPECT_EQ(restyles.count(), 0);
    w.clock->advance(1ms);
    EXPECT_EQ(restyles.count(), 1);
    // The typed range held the space as well; the diff leaves it out and keeps the word.
    EXPECT_EQ(w.userText(), QStringLiteral("notes|"));
    EXPECT_EQ(w.editor->textCursor().selectionStart(), 0);
    EXPECT_EQ(w.editor->textCursor().selectionEnd(), 6);

    // The colour is a layout format: the document's text has none.
    const auto formats = w.editor->document()->lastBlock().layout()->formats();
    // ASSERT, because the next line reads the first entry, which an empty list does not have.
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats.first().format.foreground().color(), NoteStyle::userColor());
}

TEST(NoteEditor, EscapeEndsEditingOnceAndGoesNoFurther)
{
    EditorWindow w(QStringLiteral("Agenda"), QStringLiteral("Agenda"));
    QTest::keyClick(w.editor, Qt::Key_Escape);
    EXPECT_EQ(w.commits, 1);
    EXPECT_EQ(w.committedText, QStringLiteral("Agenda"));
    // The window's shortcut has the same key, so a count of 0 shows that the editor kept the
    // Escape to itself.
    EXPECT_EQ(w.windowEscapes, 0);
    EXPECT_FALSE(w.editor->hasFocus());
    // Whatever follows (a second Escape, the window hiding) commits nothing more.
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    w.window->hide();
    EXPECT_EQ(w.commits, 1);
}

TEST(NoteEditor, EndingEditingRunsAPendingRestyleBeforeTheCommit)
{
    EditorWindow w(QStringLiteral("a"), QStringLiteral("a"));
    QTest::keyClicks(w.editor, QStringLiteral(" b"));
    EXPECT_TRUE(w.editor->isRestylePending());
    // Made after the typing, so that it counts what the ending causes and nothing earlier.
    QSignalSpy restyles(w.editor, &NoteEditor::restyled);
    QTest::keyClick(w.editor, Qt::Key_Escape);
    EXPECT_EQ(restyles.count(), 1);
    EXPECT_FALSE(w.editor->isRestylePending());
    // Well past the pause: the restyle run by the ending must have replaced the pending one, or a
    // second would arrive now.
    w.clock->advance(1s);
    EXPECT_EQ(restyles.count(), 1);
}

TEST(NoteEditor, ClicksAndFocusLossEndEditingExactlyOnce)
{
    struct Case {
        const char *name;
        std::function<void(EditorWindow &)> act;
        int commits;
    };
    // The last member is the number of commits expected; the click inside the text is the one case
    // with none. Quitting is played by invoking the application's signal directly, so its handlers
    // run while the test process goes on.
    const Case cases[] = {
        {"left click on a button that takes no focus",
         [](EditorWindow &w) { QTest::mouseClick(w.plainButton, Qt::LeftButton); }, 1},
        {"left click on a button that takes focus",
         [](EditorWindow &w) { QTest::mouseClick(w.focusButton, Qt::LeftButton); }, 1},
        {"right click outside", [](EditorWindow &w) { QTest::mouseClick(w.plainButton, Qt::RightButton); }, 1},
        {"click inside the text", [](EditorWindow &w) { QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, {}, QPoint(2, 2)); }, 0},
        {"the window hides", [](EditorWindow &w) { w.window->hide(); }, 1},
        {"the window loses focus",
         [](EditorWindow &w) {
             // Lives until the lambda returns. Making it active takes the activation from the
             // editor's window, and the commits are counted after it has gone again.
             QWidget other;
             showActive(&other);
         },
         1},
        {"the application quits", [](EditorWindow &) { QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection); }, 1},
    };
    for (const Case &c : cases) {
        EditorWindow w(QStringLiteral("note"), QStringLiteral("note"));
        int plainClicks = 0;
        QObject::connect(w.plainButton, &QPushButton::clicked, [&plainClicks] { ++plainClicks; });
        c.act(w);
        // Read without processing events first, so the commit must happen within the action. Some
        // actions give two reasons to end, such as a click outside that also takes the focus, and
        // still must count as one.
        EXPECT_EQ(w.commits, c.commits) << c.name;
        // The name is a char pointer; comparing through std::string compares the characters and
        // not the addresses.
        if (c.name == std::string("left click on a button that takes no focus"))
            EXPECT_EQ(plainClicks, 1) << "the click still reaches the button";
    }
}

TEST(NoteEditor, CaretStartsAfterTheLastCharacter)
{
    const QString texts[] = {
        QString::fromUtf8("hi 😀"),
        QString::fromUtf8("회의 안녕"),
        // A syllable written as three combining jamo.
        QString::fromUtf8("note \u1112\u1161\u11AB"),
        QString(),
    };
    for (const QString &text : texts) {
        EditorWindow w(text, QString());
        // Positions and sizes both count UTF-16 units: "hi 😀" has 5, as the emoji takes two, and
        // "note " with its three jamo has 8. A caret placed by visible characters would stop
        // short.
        EXPECT_EQ(w.editor->textCursor().position(), text.size());
        // Typing proves the position is usable: the x must follow the last character without
        // splitting a surrogate pair or a syllable.
        QTest::keyClick(w.editor, Qt::Key_X);
        EXPECT_EQ(w.editor->text(), text + QLatin1Char('x'));
    }
}

TEST(NoteEditor, PlainTextOnlyWithUndoAndNoSubstitutions)
{
    EditorWindow w{QString(), QString()};
    // Holds what smart punctuation would change: straight quotes, an apostrophe, a double hyphen
    // and three dots.
    const QString typed = QStringLiteral("\"quoted\" -- it's 'fine'...");
    QTest::keyClicks(w.editor, typed);
    EXPECT_EQ(w.editor->text(), typed);

    // Styled text on the clipboard arrives as its plain text.
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b style='color:red;font-size:30px'>Bold</b>"));
    // The plain text differs from the HTML by its second line, so the result shows which of the
    // two was pasted. Its CR LF must arrive as a single line feed.
    mime->setText(QStringLiteral("Bold\r\nnext"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    w.editor->paste();
    EXPECT_EQ(w.editor->text(), typed + QStringLiteral("Bold\nnext"));
    // Goes through every run of equal format in every block, since a format could cling to just
    // part of the paste. The foreground is checked too: the user's colour belongs to the layout
    // and must not appear here.
    for (QTextBlock block = w.editor->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold);
            EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
        }

    // A restyle adds nothing to the undo history: one undo takes the paste back.
    w.clock->advance(1s);
    w.editor->undo();
    EXPECT_EQ(w.editor->text(), typed);
    w.editor->redo();
    EXPECT_EQ(w.editor->text(), typed + QStringLiteral("Bold\nnext"));
}

TEST(NoteEditor, TextSetFromOutsideReplacesOnlyWhenItDiffers)
{
    EditorWindow w(QStringLiteral("generated"), QStringLiteral("generated"));
    QTest::keyClicks(w.editor, QStringLiteral(" more"));
    QSignalSpy restyles(w.editor, &NoteEditor::restyled);
    QSignalSpy edits(w.editor, &NoteEditor::textEdited);
    // The same text as the note already holds: no restyle is run and the undo history survives.
    w.editor->setText(QStringLiteral("generated more"));
    EXPECT_EQ(restyles.count(), 0);
    EXPECT_TRUE(w.editor->document()->isUndoAvailable());
    w.editor->setText(QStringLiteral("mine entirely"));
    EXPECT_EQ(w.editor->text(), QStringLiteral("mine entirely"));
    // No clock has been advanced, so text from outside is restyled at once and does not wait for
    // the pause.
    EXPECT_EQ(restyles.count(), 1);
    EXPECT_EQ(w.userText(), QStringLiteral("mine entirely|"));
    // textEdited reports the user's own edits; whoever calls setText does not get the text echoed
    // back.
    EXPECT_EQ(edits.count(), 0);
}

TEST(NoteEditor, HeightFollowsTheLaidOutText)
{
    // These editors are never shown and have no commit callback, so the heights must come from
    // laying out the text for the width asked, not from the widget's current size.
    NoteEditor empty(QString(), QString(), {});
    EXPECT_EQ(empty.sizeHint().width(), 280);
    NoteEditor oneLine(QStringLiteral("one"), QString(), {});
    // An empty note keeps the height of one line of its font.
    EXPECT_EQ(empty.heightForWidth(280), oneLine.heightForWidth(280));
    EXPECT_GE(oneLine.heightForWidth(280), QFontMetrics(oneLine.document()->defaultFont()).height());
    NoteEditor manyLines(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"), QString(), {});
    const int many = manyLines.heightForWidth(280);
    EXPECT_GT(many, 7 * oneLine.heightForWidth(280));
    // A copy laid out at 280 gives a second measurement without touching the editor's own layout.
    // Its parent is the editor, which deletes it.
    QTextDocument *measure = manyLines.document()->clone(&manyLines);
    measure->setTextWidth(280);
    // The layout's height may be a fraction; it is rounded up so the last line is not cut.
    EXPECT_EQ(many, static_cast<int>(std::ceil(measure->size().height())));
    // Narrower: a long line wraps and the editor grows.
    NoteEditor wrapping(QString(60, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")), QString(), {});
    EXPECT_GT(wrapping.heightForWidth(120), wrapping.heightForWidth(280));
}

TEST(NoteEditor, ComposedInputIsNeitherTextNorRestyledUntilCommitted)
{
    EditorWindow w(QStringLiteral("회의"), QStringLiteral("회의"));
    QSignalSpy restyles(w.editor, &NoteEditor::restyled);
    QSignalSpy edits(w.editor, &NoteEditor::textEdited);
    // A real edit that starts the pause, so a restyle is already waiting when the composing
    // begins.
    QTest::keyClick(w.editor, Qt::Key_Space);
    preedit(w.editor, QString::fromUtf8("ㅎ"));
    preedit(w.editor, QString::fromUtf8("하"));
    EXPECT_EQ(w.editor->text(), QString::fromUtf8("회의 "));
    EXPECT_EQ(w.editor->preedit(), QString::fromUtf8("하"));
    // The pause passes while composing: no restyle until the syllable is made.
    w.clock->advance(1s);
    // The space's restyle is due by now but held back, as a syllable is still being composed.
    EXPECT_EQ(restyles.count(), 0);
    commitInput(w.editor, QString::fromUtf8("한"));
    EXPECT_EQ(w.editor->text(), QString::fromUtf8("회의 한"));
    EXPECT_EQ(edits.last().first().toString(), QString::fromUtf8("회의 한"));
    w.clock->advance(1s);
    EXPECT_EQ(restyles.count(), 1);
    // The space typed before the syllable is the user's too, but the diff does not count it.
    EXPECT_EQ(w.userText(), QString::fromUtf8("한|"));
}

TEST(NoteEditor, EndingWhileComposingKeepsTheComposedSyllable)
{
    // The text differs from its base by the trailing space, and the syllable is composed after it.
    EditorWindow w(QStringLiteral("note "), QStringLiteral("note"));
    preedit(w.editor, QString::fromUtf8("하"));
    // No input method commits the syllable here; the editor must take it into the text itself
    // before it calls back, and clear the preedit so that it does not stay there as well.
    QTest::mouseClick(w.plainButton, Qt::LeftButton);
    EXPECT_EQ(w.commits, 1);
    EXPECT_EQ(w.committedText, QString::fromUtf8("note 하"));
    EXPECT_TRUE(w.editor->preedit().isEmpty());
}

TEST(NoteEditor, ShiftReturnBreaksTheLineWithAPlainLineFeed)
{
    EditorWindow w(QStringLiteral("first"), QStringLiteral("first"));
    // QTextEdit's own answer to Shift+Return is a line separator, U+2028, inside the same block.
    // The note must hold a line feed instead.
    QTest::keyClick(w.editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(w.editor, QStringLiteral("second"));
    // The keypad's Enter has a key code of its own and brings the keypad modifier, so a test for
    // Return with exactly Shift would miss it.
    QTest::keyClick(w.editor, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::keyClicks(w.editor, QStringLiteral("third"));
    EXPECT_EQ(w.editor->text(), QStringLiteral("first\nsecond\nthird"));
    EXPECT_FALSE(w.editor->text().contains(QChar::LineSeparator));
    QTest::keyClick(w.editor, Qt::Key_Escape);
    EXPECT_EQ(w.committedText, QStringLiteral("first\nsecond\nthird"));
}

TEST(NoteEditor, AClipboardOfStyledTextOnlyPastesItsText)
{
    EditorWindow w(QStringLiteral("Agenda: "), QStringLiteral("Agenda: "));
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p><b style='color:red'>Budget</b> and&nbsp;<i>hiring</i></p><p>Second</p>"));
    // Guards the case itself: with plain text present, the paste would not have to read the HTML
    // at all.
    ASSERT_FALSE(mime->hasText());
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(w.editor->canPaste());
    w.editor->paste();
    // The no-break space is expected as an ordinary one, and the two paragraphs are parted by one
    // line feed with none after the last.
    EXPECT_EQ(w.editor->text(), QStringLiteral("Agenda: Budget and hiring\nSecond"));
    for (QTextBlock block = w.editor->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold);
            EXPECT_FALSE(it.fragment().charFormat().fontItalic());
        }
}

// A page's HTML names files: style sheets it imports and images. A paste
// reads none of them (a pipe among them would hang the editor, a device never
// ends) and leaves no stand-in character for an image in the note.
TEST(NoteEditor, PastedHtmlLoadsNothingItNamesAndLeavesNoObjectCharacter)
{
    TempDir dir;
    // Lies inside the directory, which is declared first and so outlives it.
    WatchedFifo pipe(dir.filePath(QStringLiteral("pipe")));
    const QString path = pipe.path();
    // arg() fills in every %1 of a string, so entries that name the pipe twice get the path in
    // both places. In the image entry the spaces around the first image both stay, hence the two
    // spaces in "Budget  and hiring".
    const struct {
        const char *name;
        QString html;
        QString pasted;
    } cases[] = {
        {"@import", QStringLiteral("<style>@import \"%1\";</style><p>Budget</p>").arg(path), QStringLiteral("Budget")},
        {"@import url()", QStringLiteral("<style>@import url(%1);</style><p>Budget</p>").arg(path), QStringLiteral("Budget")},
        {"link",
         QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><p>Budget</p></body></html>").arg(path),
         QStringLiteral("Budget")},
        {"background", QStringLiteral("<body background=\"%1\"><p style=\"background-image: url(%1)\">Budget</p></body>").arg(path),
         QStringLiteral("Budget")},
        {"image", QStringLiteral("<p>Budget <img src=\"%1\"> and <img src=\"file://%1\" width=16000 height=16000>hiring</p>").arg(path),
         QStringLiteral("Budget  and hiring")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindow w(QStringLiteral("Agenda: "), QStringLiteral("Agenda: "));
        auto *mime = new QMimeData;
        mime->setHtml(c.html);
        // As above, no plain text may be offered, or the HTML would not be put to the test.
        ASSERT_FALSE(mime->hasText());
        QApplication::clipboard()->setMimeData(mime);
        w.editor->paste();
        EXPECT_EQ(w.editor->text(), QStringLiteral("Agenda: ") + c.pasted);
        // Looks at the document's raw text, so a character that was merely left out of the
        // editor's text would still be found.
        EXPECT_FALSE(w.editor->document()->toRawText().contains(QChar::ObjectReplacementCharacter));
        // One pipe serves all the cases, so it is checked after each, while the trace still names
        // the case that read it.
        EXPECT_FALSE(pipe.wasRead());
    }
}

// A long note is drawn unshaped, in the editor as out of it (else its lines
// would wrap elsewhere the moment editing begins), also when a paste makes
// it long; typing never takes it back while editing.
TEST(NoteEditor, ALongNoteKeepsTheFontItIsShownWith)
{
    const auto unshaped = [](const QFont &font) { return (font.styleStrategy() & QFont::PreferNoShaping) != 0; };
    const QString longText = QString(NoteStyle::unshapedLength, u'a');
    // The boundary: one character short of unshapedLength is still shaped, exactly that length is
    // not.
    EXPECT_FALSE(unshaped(NoteStyle::noteFont(QFont(), longText.first(NoteStyle::unshapedLength - 1))));
    EXPECT_TRUE(unshaped(NoteStyle::noteFont(QFont(), longText)));

    EditorWindow opened(longText, QString());
    EXPECT_TRUE(unshaped(opened.editor->document()->defaultFont()));

    EditorWindow pasted(QStringLiteral("Agenda: "), QStringLiteral("Agenda: "));
    EXPECT_FALSE(unshaped(pasted.editor->document()->defaultFont()));
    QApplication::clipboard()->setText(longText);
    // Eight characters become eight more than the limit, so the font has to change during the
    // paste and not just on opening.
    pasted.editor->paste();
    EXPECT_TRUE(unshaped(pasted.editor->document()->defaultFont()));
    // Empties the note. Its length is now far below the limit, yet the font must stay, so that it
    // does not change under the user's hands.
    QTest::keyClick(pasted.editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pasted.editor, Qt::Key_Backspace);
    EXPECT_TRUE(unshaped(pasted.editor->document()->defaultFont()));
}

// A long note in a script that needs shaping keeps it in the editor, and a
// long unshaped note takes it back when such text is pasted into it.
TEST(NoteEditor, ALongNoteThatNeedsShapingKeepsIt)
{
    const auto unshaped = [](const QFont &font) { return (font.styleStrategy() & QFont::PreferNoShaping) != 0; };
    // The phrase has 17 characters and is repeated a tenth of the limit times, which makes about
    // 1.7 times the limit. By length alone this note would be drawn unshaped.
    const QString arabic = QStringLiteral("مراجعة الميزانية ").repeated(NoteStyle::unshapedLength / 10);
    EditorWindow opened(arabic, QString());
    EXPECT_FALSE(unshaped(opened.editor->document()->defaultFont()));

    EditorWindow pasted(QString(NoteStyle::unshapedLength, u'a'), QString());
    EXPECT_TRUE(unshaped(pasted.editor->document()->defaultFont()));
    // Ten characters are enough: one word that needs shaping decides the font of the whole note,
    // however long the rest is.
    QApplication::clipboard()->setText(QStringLiteral(" الميزانية"));
    pasted.editor->paste();
    EXPECT_FALSE(unshaped(pasted.editor->document()->defaultFont()));
}

// The steps build on one another: each edits the text the previous one left, then compares the
// editor's kept text and colours with ones worked out afresh from the document.
TEST(NoteEditor, TextAndColoursFollowEveryKindOfEdit)
{
    const QString base = QStringLiteral("Budget review\nHiring plan\nLaunch date");
    EditorWindow w(base, base);
    const auto check = [&](const char *after) {
        // The text kept as edits arrive is the document's own.
        EXPECT_EQ(w.editor->text(), NoteDocumentText::fromDocument(w.editor->document()->toRawText())) << after;
        // After the pause, each line's colours are the diff's runs.
        w.clock->advance(1s);
        // Computed from the whole text, while the editor follows single edits; a range it failed
        // to shift after an edit would differ here.
        const QList<Range> expected =
            NoteDocumentText::userRanges(NoteDiff::segments(base, w.editor->text()));
        EXPECT_EQ(w.editor->userRanges(), expected) << after;
        QList<Range> drawn;
        for (QTextBlock block = w.editor->document()->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange &run : block.layout()->formats())
                if (run.format.foreground().color() == NoteStyle::userColor()) {
                    // A run's start counts from its own block, so the block's position is added to
                    // compare it with ranges of the whole text.
                    const Range range{block.position() + run.start, run.length};
                    if (!drawn.isEmpty() && drawn.last().end() == range.start)
                        drawn.last().length += range.length;
                    else
                        drawn.append(range);
                }
        // Runs that meet across a line break are drawn in two pieces, one per line.
        QList<Range> merged;
        // Cuts the expected ranges at line breaks, as the layouts must. With "Budget review" as
        // the first line, a range of 8 from position 10 becomes {10,3} and {14,4}: the break at 13
        // belongs to no line and is not drawn.
        for (const Range &range : expected) {
            QTextBlock block = w.editor->document()->findBlock(range.start);
            int start = range.start;
            while (block.isValid() && start < range.end()) {
                // A block's length includes its closing separator, so one is taken off to stop at
                // the last visible character.
                const int end = std::min(range.end(), block.position() + block.length() - 1);
                // Skips pieces without width, as on an empty line or where a range starts right at
                // a break.
                if (end > start) {
                    if (!merged.isEmpty() && merged.last().end() == start)
                        merged.last().length += end - start;
                    else
                        merged.append({start, end - start});
                }
                block = block.next();
                // Moves on to the first character of the next line, past the break. After the last
                // block the value no longer matters, because the loop ends.
                start = block.isValid() ? std::max(start, block.position()) : start;
            }
        }
        EXPECT_EQ(drawn, merged) << after;
    };

    QTextCursor cursor = w.editor->textCursor();
    // Right after "Budget", so the typing splits a generated line and the text behind it has to
    // shift.
    cursor.setPosition(6);
    w.editor->setTextCursor(cursor);
    QTest::keyClicks(w.editor, QStringLiteral(" numbers"));
    check("typing inside a line");
    QTest::keyClick(w.editor, Qt::Key_Return);
    QTest::keyClicks(w.editor, QStringLiteral("Ask Kim"));
    check("a new line");
    // Fetched again, because the typing has moved the caret since the earlier copy was taken.
    cursor = w.editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    // From the start of the text, two steps down reach the start of the third line and so select
    // the first two with their breaks. Down goes by lines as drawn, so this needs both to fit the
    // window's width unwrapped.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    w.editor->setTextCursor(cursor);
    QTest::keyClick(w.editor, Qt::Key_Delete);
    check("deleting two lines at once");
    // The caret is at the start after the deletion, so two whole lines go in above "Hiring plan".
    w.editor->insertPlainText(QStringLiteral("Pasted\nlines\n"));
    check("a paste of lines");
    // check() has let a restyle run since the insertion, so this also shows that the colours did
    // not become an undo step of their own.
    w.editor->undo();
    check("undo");
    w.editor->redo();
    check("redo");
    w.editor->selectAll();
    // The first key replaces the whole selection and the others add to it, ending with just the
    // first line of the base.
    QTest::keyClicks(w.editor, QStringLiteral("Budget review"));
    check("everything replaced by a generated line");
}
