// The user's typed words reach notes.json through the application model on
// every way editing can end without the user finishing it: the window
// hiding, the application quitting, the note being removed (as when the
// displayed day changes).
#include "Views/ActiveWindow.h"
#include "App/AppModelPrepFixture.h"

#include "Views/Editor/EditableNote.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

using namespace AppTest;

namespace {

class NoteSaving : public PrepModelTest {
protected:
    // notes.json once the writes queued so far have ended.
    QJsonObject storedEdits() const
    {
        if (model)
            model->waitForNoteWrites();
        QFile file(dir.filePath("notes.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace

TEST_F(NoteSaving, TypedWordsReachNotesJsonOnEveryWayOut)
{
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<QWidget> &, QPointer<EditableNote> &)> leave;
    };
    const Case cases[] = {
        {"the window hides", [](std::unique_ptr<QWidget> &window, QPointer<EditableNote> &) { window->hide(); }},
        {"the application quits",
         [](std::unique_ptr<QWidget> &, QPointer<EditableNote> &) {
             QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
         }},
        {"the note is removed", [](std::unique_ptr<QWidget> &, QPointer<EditableNote> &note) { delete note.data(); }},
        {"the window is closed and destroyed", [](std::unique_ptr<QWidget> &window, QPointer<EditableNote> &) { window.reset(); }},
    };
    model = std::make_unique<AppModel>(prepDeps());
    model->start();
    drainEvents();
    const QString base = QStringLiteral("Agenda: the launch.");
    int index = 0;
    for (const Case &c : cases) {
        const Meeting m = meeting(QStringLiteral("standup%1").arg(++index), kst(3, 2, 10));
        auto window = std::make_unique<QWidget>();
        QPointer<EditableNote> note = new EditableNote(
            base, std::nullopt, 5, QString(), [this, m, base](const QString &text) { model->saveNote(m, base, text); },
            std::make_shared<FakeClock>());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(note);
        ASSERT_TRUE(showActive(window.get()));
        note->beginEditing();
        QCoreApplication::processEvents();
        ASSERT_TRUE(note->editor() && note->editor()->hasFocus()) << c.name;
        QTest::keyClicks(note->editor(), QStringLiteral(" Ask about pricing."));
        // Nothing saved yet: the autosave waits for a pause that never comes.
        EXPECT_FALSE(storedEdits().contains(m.id)) << c.name;

        c.leave(window, note);
        EXPECT_EQ(storedEdits().value(m.id).toObject().value("text").toString(),
                  QStringLiteral("Agenda: the launch. Ask about pricing."))
            << c.name;
    }
}
