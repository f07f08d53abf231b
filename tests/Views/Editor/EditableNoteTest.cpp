// The editable note: what it shows, when it saves, and that editing ends
// with the text saved on every way out.
#include "Views/ActiveWindow.h"
#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"

#include "Presentation/NoteStyle.h"
#include "Presentation/TextEditingKey.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Editor/NoteTextView.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

NoteEdit editOf(const QString &base, const QString &text)
{
    NoteEdit edit;
    edit.meetingID = QStringLiteral("m1");
    edit.base = base;
    edit.text = text;
    return edit;
}

// A shown, active window holding the note and a button beside it.
struct NoteWindow {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TextEditingKey key;
    EditableNote *note = nullptr;
    QPushButton *button = new QPushButton(QStringLiteral("Other"));
    QStringList saves;

    NoteWindow(const QString &base, const std::optional<NoteEdit> &edit = std::nullopt, int collapsedLines = 5)
    {
        note = new EditableNote(base, edit, collapsedLines, QStringLiteral("Add a note"),
                                [this](const QString &text) { saves.append(text); }, clock);
        note->setTextEditingKey(&key);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(note);
        layout->addWidget(button);
        window->resize(320, 300);
        EXPECT_TRUE(showActive(window.get()));
    }

    // The window goes first: closing it ends the editing, and what that
    // saves reaches the other members, which must still be there.
    ~NoteWindow() { window.reset(); }

    void open()
    {
        QWidget *target = note->noteView()->isVisible() ? static_cast<QWidget *>(note->noteView()) : note->placeholderView();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        ASSERT_TRUE(note->editor());
        ASSERT_TRUE(note->editor()->hasFocus());
    }
};

} // namespace

TEST(EditableNote, MoreAppearsOnlyForLongNotes)
{
    struct Case {
        QString text;
        bool more;
    };
    const Case cases[] = {
        {QString(191, QLatin1Char('a')), true},
        {QString(190, QLatin1Char('a')), false},
        {QStringLiteral("1\n2\n3\n4\n5\n6"), true},
        {QStringLiteral("1\n2\n3\n4\n5"), false},
    };
    for (const Case &c : cases) {
        NoteWindow w(c.text);
        EXPECT_EQ(w.note->moreButton()->isVisible(), c.more) << c.text.size();
    }

    // More expands and reads Less; Less collapses again.
    NoteWindow w(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    const int collapsed = w.note->noteView()->height();
    EXPECT_EQ(w.note->moreButton()->text(), QStringLiteral("More"));
    QTest::mouseClick(w.note->moreButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.note->isExpanded());
    EXPECT_EQ(w.note->moreButton()->text(), QStringLiteral("Less"));
    // Reached with Tab; a click leaves no focus ring on it.
    EXPECT_FALSE(w.note->moreButton()->hasFocus());
    EXPECT_EQ(w.note->moreButton()->focusPolicy(), Qt::TabFocus);
    EXPECT_GT(w.note->noteView()->heightForWidth(w.note->noteView()->width()), collapsed);
    QTest::mouseClick(w.note->moreButton(), Qt::LeftButton);
    EXPECT_FALSE(w.note->isExpanded());
}

TEST(EditableNote, UserPassagesOfTheEditAreColoured)
{
    NoteStyle::clearCache();
    struct Case {
        QString base;
        std::optional<NoteEdit> edit;
        QString coloured;
    };
    const QString base = QStringLiteral("Discuss the budget");
    const Case cases[] = {
        {base, std::nullopt, QString()},
        {base, editOf(base, base), QString()},
        {QString(), editOf(QString(), QStringLiteral("x y")), QStringLiteral("x y")},
        {base, editOf(base, base + QStringLiteral(" and hiring")), QStringLiteral("and hiring")},
    };
    for (const Case &c : cases) {
        NoteWindow w(c.base, c.edit);
        const NoteStyle::Styled &styled = w.note->noteView()->styled();
        QString coloured;
        for (const auto &range : styled.userRanges)
            coloured += styled.text.mid(range.start, range.length);
        EXPECT_EQ(coloured, c.coloured);
    }
}

TEST(EditableNote, PlaceholderOpensAnEmptyEditor)
{
    NoteWindow w{QString()};
    EXPECT_TRUE(w.note->placeholderView()->isVisible());
    EXPECT_FALSE(w.note->noteView()->isVisible());
    w.open();
    EXPECT_EQ(w.note->editor()->text(), QString());
    EXPECT_TRUE(w.note->isEditing());
}

TEST(EditableNote, SavesTheWholeTextOnceAfterAPauseAndOnceMoreAtTheEnd)
{
    NoteWindow w(QStringLiteral("Agenda"));
    w.open();
    QTest::keyClicks(w.note->editor(), QStringLiteral(" item"));
    w.clock->advance(1s);
    EXPECT_EQ(w.saves, QStringList{QStringLiteral("Agenda item")});
    EXPECT_TRUE(w.note->isEditing());

    // Typing on for 3 s with short pauses: nothing saved until the last pause.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(w.note->editor(), Qt::Key_A);
        w.clock->advance(100ms);
    }
    EXPECT_EQ(w.saves.size(), 1);
    w.clock->advance(700ms);
    ASSERT_EQ(w.saves.size(), 2);
    EXPECT_EQ(w.saves.last(), QStringLiteral("Agenda item") + QString(30, QLatin1Char('a')));

    // Ending with a save pending: the commit saves once and cancels it.
    QTest::keyClick(w.note->editor(), Qt::Key_B);
    QTest::keyClick(w.note->editor(), Qt::Key_Escape);
    EXPECT_EQ(w.saves.size(), 3);
    w.clock->advance(2s);
    EXPECT_EQ(w.saves.size(), 3);
    EXPECT_EQ(w.saves.last(), QStringLiteral("Agenda item") + QString(30, QLatin1Char('a')) + QLatin1Char('b'));
    EXPECT_FALSE(w.note->isEditing());
}

TEST(EditableNote, EscapeRightAfterOpeningSavesTheUnchangedTextAndClosesTheEditor)
{
    const QString base = QStringLiteral("Generated");
    NoteWindow w(base, editOf(base, QStringLiteral("Generated, mine")));
    w.open();
    EXPECT_EQ(w.note->editor()->text(), QStringLiteral("Generated, mine"));
    QTest::keyClick(w.note->editor(), Qt::Key_Escape);
    EXPECT_EQ(w.saves, QStringList{QStringLiteral("Generated, mine")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.note->isEditing());
    EXPECT_TRUE(w.note->noteView()->isVisible());
    EXPECT_FALSE(w.note->editor());
}

TEST(EditableNote, EditingFlagIsRaisedWhileEditing)
{
    NoteWindow w(QStringLiteral("note"));
    QList<bool> heard;
    QObject::connect(&w.key, &TextEditingKey::changed, [&heard](bool value) { heard.append(value); });
    EXPECT_FALSE(w.key.value());
    w.open();
    EXPECT_TRUE(w.key.value());
    EXPECT_TRUE(w.note->property("editing").toBool());
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_FALSE(w.key.value());
    EXPECT_EQ(heard, (QList<bool>{true, false}));
    EXPECT_EQ(w.saves.size(), 1);
}

TEST(EditableNote, NothingTypedIsLostOnAnyWayOut)
{
    struct Case {
        const char *name;
        std::function<void(NoteWindow &)> leave;
    };
    const Case cases[] = {
        {"the window hides", [](NoteWindow &w) { w.window->hide(); }},
        {"the application quits", [](NoteWindow &) { QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection); }},
        {"the note is destroyed", [](NoteWindow &w) { delete w.note; }},
        {"the window is destroyed", [](NoteWindow &w) { w.window.reset(); }},
        {"another window becomes active",
         [](NoteWindow &) {
             QWidget other;
             showActive(&other);
         }},
    };
    for (const Case &c : cases) {
        NoteWindow w(QStringLiteral("Agenda"));
        w.open();
        QTest::keyClicks(w.note->editor(), QStringLiteral(" unsaved"));
        QInputMethodEvent composing(QString::fromUtf8("하"), {});
        QApplication::sendEvent(w.note->editor(), &composing);
        c.leave(w);
        EXPECT_EQ(w.saves, QStringList{QString::fromUtf8("Agenda unsaved하")}) << c.name;
        w.clock->advance(2s);
        EXPECT_EQ(w.saves.size(), 1) << c.name;
    }
}

TEST(EditableNote, TheEditorWrapsItsTextAtItsOwnWidthInAScrollingArea)
{
    // A note long enough to need the area's scroll bar once it is edited, in
    // an area short enough for one to show; and one opened before it was ever shown.
    QString longNote;
    for (int line = 1; line <= 40; ++line)
        longNote += QStringLiteral("Line %1 of a note that is long enough to wrap at this width.\n").arg(line);
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *note = new EditableNote(longNote.trimmed(), std::nullopt, 5, QString(), [](const QString &) {},
                                      std::make_shared<FakeClock>());
        column->addWidget(note);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(340, 300);
        if (shownFirst)
            ASSERT_TRUE(showActive(&area));
        note->beginEditing();
        if (!shownFirst)
            area.show();
        NoteEditor *editor = note->editor();
        ASSERT_TRUE(editor);
        // Once the layouts the opening asked for have run, before any later
        // correction: what is drawn then is already wrapped at the editor's width.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
        EXPECT_EQ(editor->document()->textWidth(), editor->viewport()->width());
        EXPECT_TRUE(area.verticalScrollBar()->isVisible());
        EXPECT_EQ(editor->height(), editor->heightForWidth(editor->width()));
    }
}

namespace {

// A paint device of a given resolution, to make fonts for it.
struct DpiDevice {
    QImage image{1, 1, QImage::Format_ARGB32_Premultiplied};
    explicit DpiDevice(int dpi)
    {
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
};

// The application font as some platforms make it: at another resolution
// than the screens' (Qt's Wayland platform makes it before it knows the
// first screen), restored when the case ends.
struct AppFontAtDpi {
    QFont saved = QGuiApplication::font();
    explicit AppFontAtDpi(int dpi)
    {
        const DpiDevice device(dpi);
        QApplication::setFont(QFont(saved, &device.image));
    }
    ~AppFontAtDpi() { QApplication::setFont(saved); }
};

} // namespace

// The note is drawn at one size and line pitch whether it is read or edited,
// so nothing moves when editing begins or ends: also where the application's
// font was made at another resolution than the screen's.
TEST(EditableNote, ReadAndEditedNotesHaveOneLinePitch)
{
    for (const int dpi : {96, 100, 120}) {
        SCOPED_TRACE(dpi);
        const AppFontAtDpi font(dpi);
        // Heights of one line and of three, read and edited: two line
        // pitches apart (the editor's lines carry their spacing below them,
        // the read-only text's between them; with lines of whole pixels both
        // round to the same two pitches).
        struct Heights {
            int read = 0;
            int edited = 0;
        };
        const auto measure = [](const QString &text) {
            NoteWindow w(text);
            Heights h;
            h.read = w.note->noteView()->heightForWidth(w.note->noteView()->width());
            w.open();
            NoteEditor *editor = w.note->editor();
            if (editor)
                h.edited = editor->heightForWidth(editor->width());
            return h;
        };
        const Heights one = measure(QStringLiteral("Budget"));
        const Heights three = measure(QStringLiteral("Budget\nHiring plan\nNext steps"));
        EXPECT_GT(three.read - one.read, 2 * 13);
        EXPECT_EQ(three.read - one.read, three.edited - one.edited);
    }
}
