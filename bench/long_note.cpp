// A 100 KB prep note edited in the popup (its root view and agenda) on the
// real model, its neighbours faked. Each
// step is timed from the user's action until the popup is laid out and
// painted again; the figure to read is the median of the repetitions:
//  - unfold: the meeting's card opens on the note (goal 100 ms);
//  - open_editor: a click on the note opens the editor on it (goal 50 ms);
//  - keystroke: one typed character (goal 16 ms); new_line: a line break,
//    after which the popup follows the editor's height (goal 16 ms);
//  - autosave_lands: the model stores the edit and republishes while the
//    editor stays open (goal: no stall over 16 ms);
//  - paste_short_lines: 100 KB of short lines pasted into a short note, then
//    the restyle that follows the pause (goal 100 ms for both).
#include "WidgetBenchMain.h"

#include "BenchNotes.h"

#include "App/AppModel.h"
#include "Presentation/PopoverViewState.h"
#include "Presentation/Theme.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Popover/PopoverAgenda.h"

#include "testkit/AppModelViewPeer.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <ctime>

#include <memory>

namespace {

class NoBrowser final : public BrowserOpener {
public:
    bool open(const QUrl &) override { return false; }
};

const QDateTime nine(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

// About 100 KB of note text (UTF-16 units), in sentences and dashed lines.
QString longNote()
{
    return BenchNotes::makeNote(100'000 / 6, 7).left(100'000);
}

// 100 KB of short lines, as a pasted list.
QString shortLines()
{
    QString out;
    for (int i = 0; out.size() < 100'000; ++i)
        out += QStringLiteral("- item %1 of the list\n").arg(i);
    return out.left(100'000);
}

// The agenda of a model at rest whose next meeting carries the long note and
// an edit of it, shown as the popup shows it.
struct Popup {
    QuorvantaTest::TempDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<SearchIndex> index = std::make_shared<SearchIndex>(dir.filePath(QStringLiteral("search.sqlite")));
    PrepNoteService notes{dir.filePath(QStringLiteral("prepnotes.json"))};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuContentView> view;
    PopoverAgenda *agenda = nullptr;
    Meeting meeting;
    QString base;

    explicit Popup(const QString &noteText, bool edited)
    {
        Theme::shared().setReduceMotion(true);
        AppSettings::registerDefaults(defaults);
        AppModel::Dependencies d;
        QuorvantaTest::useFakeNeighbours(d);
        d.defaults = &defaults;
        d.supportDirectory = dir.path();
        d.searchIndex = index;
        d.prepNotes = &notes;
        d.timeZone = [] { return QTimeZone::utc(); };
        model = std::make_unique<AppModel>(std::move(d));
        AppModelViewPeer::setNow(*model, nine);
        AppModelViewPeer::setHasKavriKey(*model, true);

        meeting.id = QStringLiteral("primary|review");
        meeting.title = QStringLiteral("Quarterly review");
        meeting.start = nine.addSecs(10 * 60);
        meeting.end = meeting.start.addSecs(3600);
        AppModelViewPeer::setToday(*model, {meeting});
        base = noteText;
        PrepNote note;
        note.meetingID = meeting.id;
        note.text = base;
        note.generatedAt = nine;
        AppModelViewPeer::setPrep(*model, meeting.id, PrepState::ready(note));
        if (edited)
            model->saveNote(meeting, base, BenchNotes::makeEdit(base, 11));

        MenuContentView::Dependencies deps;
        deps.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        deps.location = [] { return AppMover::Location::installed; };
        deps.googleConfigured = [] { return true; };
        deps.timeZone = [] { return QTimeZone::utc(); };
        deps.quit = [] {};
        model->publishGoogleAccount(true, QStringLiteral("me@example.com"), {});
        view = std::make_unique<MenuContentView>(*model, deps);
        agenda = view->agenda();
        MeetingServices services;
        services.browser = std::make_shared<NoBrowser>();
        services.openMap = [](const QString &) {};
        services.prefetchPlace = [](const QString &) {};
        agenda->setServices(services);
        view->show();
        settle();
    }

    // Lets every queued redraw and layout run, then paints the popup once.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        (void)view->grab();
    }

    void unfold(bool open)
    {
        view->viewState().setExpandedID(open ? std::make_optional(meeting.id) : std::nullopt);
        settle();
    }

    // Unfolds the note and opens its editor, as a click on it does.
    NoteEditor *editing()
    {
        unfold(true);
        note()->beginEditing();
        settle();
        return note()->editor();
    }

    EditableNote *note() const
    {
        auto *card = agenda->heroCard() ? qobject_cast<PrepNoteCard *>(agenda->heroCard()->noteCard()) : nullptr;
        return card ? card->note() : nullptr;
    }
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times one step from the user's action until the popup is drawn again. Beside
// the wall time, "main_ms" counts the main thread's own work, which is what
// stalls the popup; on a busy machine the wall time also holds the waits for
// a processor.
template <typename Step>
void timed(benchmark::State &state, Step step)
{
    QElapsedTimer clock;
    const double before = threadSeconds();
    clock.start();
    step();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    state.counters["main_ms"] += (threadSeconds() - before) * 1000;
}

// Reports the main thread's work per step.
void perStep(benchmark::State &state)
{
    state.counters["main_ms"] = benchmark::Counter(state.counters["main_ms"], benchmark::Counter::kAvgIterations);
}

void unfold(benchmark::State &state)
{
    Popup popup(longNote(), true);
    for (auto _ : state) {
        popup.unfold(false);
        timed(state, [&] { popup.unfold(true); });
    }
    perStep(state);
}

void openEditor(benchmark::State &state)
{
    Popup popup(longNote(), true);
    popup.unfold(true);
    for (auto _ : state) {
        EditableNote *note = popup.note();
        if (!note) {
            state.SkipWithError("no note card");
            break;
        }
        timed(state, [&] {
            note->beginEditing();
            popup.settle();
        });
        note->commit();
        popup.settle();
    }
    perStep(state);
}

void keystroke(benchmark::State &state)
{
    Popup popup(longNote(), true);
    NoteEditor *editor = popup.editing();
    for (auto _ : state) {
        timed(state, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(editor, &press);
            QApplication::processEvents();
            editor->viewport()->repaint();
        });
    }
    perStep(state);
    popup.note()->commit();
}

// A line break: the editor grows by a line and the popup follows its height.
void newLine(benchmark::State &state)
{
    Popup popup(longNote(), true);
    NoteEditor *editor = popup.editing();
    for (auto _ : state) {
        timed(state, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &press);
            popup.settle();
        });
    }
    perStep(state);
    popup.note()->commit();
}

void autosaveLands(benchmark::State &state)
{
    Popup popup(longNote(), true);
    popup.editing();
    EditableNote *note = popup.note();
    int round = 0;
    for (auto _ : state) {
        const QString text = note->draft() + QStringLiteral(" more %1").arg(++round);
        timed(state, [&] {
            // What the autosave does once the user pauses: the model stores
            // the edit and publishes it; the open card takes it in place.
            popup.model->saveNote(popup.meeting, popup.base, text);
            popup.settle();
        });
    }
    perStep(state);
    if (!note->isEditing())
        state.SkipWithError("the autosave ended editing");
    note->commit();
}

void pasteShortLines(benchmark::State &state)
{
    Popup popup(QStringLiteral("Agree the launch date."), false);
    popup.unfold(true);
    QGuiApplication::clipboard()->setText(shortLines());
    for (auto _ : state) {
        EditableNote *note = popup.note();
        note->beginEditing();
        popup.settle();
        NoteEditor *editor = note->editor();
        timed(state, [&] {
            // The paste itself, then the restyle once typing pauses.
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(editor, &paste);
            editor->restyle();
            popup.settle();
        });
        if (editor->text().size() < 100'000)
            state.SkipWithError("nothing was pasted");
        note->commit();
        popup.model->saveNote(popup.meeting, popup.base, popup.base);
        popup.settle();
    }
    perStep(state);
}

} // namespace

BENCHMARK(unfold)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(openEditor)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->UseManualTime()->Iterations(50)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(newLine)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(autosaveLands)->UseManualTime()->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteShortLines)->UseManualTime()->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
