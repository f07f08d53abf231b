/*
 * Lets a test outside the process look at the running application and act on it through the
 * session bus. One object is registered there, and each call works on what the widgets and the
 * shared model hold at that moment; nothing is remembered between calls, so a caller waiting for a
 * change asks again. Calls about widgets go through one search by name, and what it finds is
 * described, scrolled to or clicked. Calls about data read the shared model or hand it a request,
 * whose outcome is then read from the state snapshot. Structured answers travel as compact JSON
 * text.
 */
#include "E2EProbe.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "Platform/BrowserOpener.h"
#include "Support/UserDefaults.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Editor/NoteTextView.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QString textOf(QWidget *widget);

// How well a widget answers to a name: by object or accessible name (2),
// with text of its own (+1, a label over the box that holds it), or only by
// its text (1); 0 when it does not answer.
int matchRank(QWidget *widget, const QString &name)
{
    const QString text = textOf(widget);
    if (widget->objectName() == name || widget->accessibleName() == name)
        return text.isEmpty() ? 2 : 3;
    return text == name ? 1 : 0;
}

// A name "Outer/Inner" is a widget answering to Inner inside one answering
// to Outer. Among several, a visible one comes first, then the better match,
// then a button (a row's clickable line before the row).
QWidget *find(const QString &path)
{
    QList<QWidget *> scope = QApplication::allWidgets();
    QString name = path;
    // Only the first slash divides, so "A/B/C" looks inside A for a widget answering to "B/C". A
    // slash at the very start divides nothing, and the whole path is then the name.
    if (const qsizetype slash = path.indexOf(u'/'); slash > 0) {
        // The outer widget is settled before the inner one is looked for: if the best match for
        // Outer lacks Inner, no other Outer is tried.
        QWidget *outer = find(path.left(slash));
        if (!outer)
            return nullptr;
        // This reaches descendants at every depth but not the outer widget itself.
        scope = outer->findChildren<QWidget *>();
        name = path.mid(slash + 1);
    }
    QWidget *best = nullptr;
    int bestScore = 0;
    for (QWidget *widget : scope) {
        const int rank = matchRank(widget, name);
        if (rank == 0)
            continue;
        // The weights keep the three criteria in order. A hidden widget gets at most 3 * 2 + 1 =
        // 7, so being visible (100) outweighs the rest; a label found by its object name (2 * 2 =
        // 4 or more) beats a button found only by its text (1 * 2 + 1 = 3).
        const int score = (widget->isVisible() ? 100 : 0) + rank * 2 + (qobject_cast<QAbstractButton *>(widget) ? 1 : 0);
        // The least score of a match is 2, so the first one always replaces the initial 0. On a
        // tie the earlier widget in the scope stays.
        if (score > bestScore) {
            best = widget;
            bestScore = score;
        }
    }
    return best;
}

// The text is given as it was set, not as it is drawn: a button's keeps the ampersand of its
// mnemonic and a label's keeps its rich text tags, so a name must contain them to match. Other
// kinds of widget yield an empty string and can be found only by object or accessible name.
QString textOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return edit->toPlainText();
    return {};
}

// The widget an animation changes: the one its target (a property
// animation's) or its owner is, or belongs to (an opacity effect's widget).
QWidget *animatedWidget(QAbstractAnimation *animation)
{
    // Going up through the owners also covers an animation inside a group: if neither it nor its
    // target leads to a widget, the group's owner is tried next.
    for (QObject *at = animation; at; at = at->parent()) {
        if (auto *property = qobject_cast<QPropertyAnimation *>(at); property && property->targetObject()) {
            for (QObject *target = property->targetObject(); target; target = target->parent())
                if (auto *widget = qobject_cast<QWidget *>(target))
                    return widget;
        }
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    }
    return nullptr;
}

// Whether an animation under way changes the widget or one that holds it (a
// card unfolding around it, its window fading in): until it ends, the widget
// is not yet where, or as, it will be shown.
bool moving(QWidget *widget)
{
    // Only animations owned by something within the widget's window are looked at.
    const auto animations = widget->window()->findChildren<QAbstractAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(), [widget](QAbstractAnimation *animation) {
        if (animation->state() != QAbstractAnimation::Running)
            return false;
        QWidget *animated = animatedWidget(animation);
        // An animation of a widget's own child does not count, since it leaves the widget itself
        // in place.
        return animated && (animated == widget || animated->isAncestorOf(widget));
    });
}

QJsonObject describe(QWidget *widget)
{
    const QRect frame(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QPoint inWindow = widget->mapTo(widget->window(), QPoint(0, 0));
    auto *button = qobject_cast<QAbstractButton *>(widget);
    // The x and y values are global, windowX and windowY relative to the window; the latter still
    // hold where a client cannot learn its window's position, as on Wayland. The window id is text
    // because a JSON number is a double, exact only up to 2^53. Reading it with internalWinId()
    // creates no native window as a side effect, and gives 0 while there is none.
    return {{QStringLiteral("found"), true},
            {QStringLiteral("objectName"), widget->objectName()},
            {QStringLiteral("className"), QString::fromLatin1(widget->metaObject()->className())},
            {QStringLiteral("enabled"), widget->isEnabled()},
            {QStringLiteral("checked"), button && button->isChecked()},
            {QStringLiteral("accessibleName"), widget->accessibleName()},
            {QStringLiteral("visible"), widget->isVisible()},
            {QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()},
            {QStringLiteral("windowX"), inWindow.x()},
            {QStringLiteral("windowY"), inWindow.y()},
            {QStringLiteral("text"), textOf(widget)},
            {QStringLiteral("window"), widget->window()->windowTitle()},
            {QStringLiteral("windowId"), QString::number(widget->window()->internalWinId())},
            {QStringLiteral("active"), widget->window()->isActiveWindow()},
            {QStringLiteral("focused"), widget->hasFocus()},
            {QStringLiteral("moving"), moving(widget)},
            {QStringLiteral("exposed"), widget->window()->windowHandle() && widget->window()->windowHandle()->isExposed()}};
}

QString compact(const QJsonObject &object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// In UTC and whole seconds, so that 10:30 at two hours ahead of UTC reads 08:30:00Z; an invalid
// time gives an empty string.
QString instant(const QDateTime &time) { return time.toUTC().toString(Qt::ISODate); }

// Null when no meeting has the id. Otherwise the pointer leads to an element of the list, so it
// must not be kept past a change of the meetings.
const Meeting *meetingByID(const AppModel &model, const QString &id)
{
    for (const Meeting &meeting : model.meetings())
        if (meeting.id == id)
            return &meeting;
    return nullptr;
}

} // namespace

void E2EProbe::install()
{
    auto *probe = new E2EProbe;
    // The application object owns the probe and deletes it at its own end, so install() has to run
    // after that object was made.
    probe->setParent(QCoreApplication::instance());
    QDBusConnection::sessionBus().registerObject(objectPath, probe, QDBusConnection::ExportScriptableSlots);
}

QString E2EProbe::widget(const QString &name)
{
    QWidget *found = find(name);
    return compact(found ? describe(found) : QJsonObject{{QStringLiteral("found"), false}});
}

bool E2EProbe::reveal(const QString &name)
{
    QWidget *found = find(name);
    if (!found)
        return false;
    // Nested areas are scrolled from the innermost outwards, so each outer one works with the
    // place the inner one has just given the widget. A widget in no scroll area still yields true.
    for (QWidget *up = found->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            area->ensureWidgetVisible(found, 0, 0);
    return true;
}

bool E2EProbe::click(const QString &name)
{
    auto *button = qobject_cast<QAbstractButton *>(find(name));
    if (!button)
        return false;
    // Qt ignores this on a disabled button, so true tells that a button was found, not that it
    // acted. The button's handlers run before the reply is sent.
    button->click();
    return true;
}

QString E2EProbe::windows()
{
    QJsonArray list;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            list.append(describe(window));
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QString E2EProbe::state()
{
    const AppModel &model = AppModel::shared();
    QJsonArray meetings;
    for (const Meeting &meeting : model.meetings())
        meetings.append(QJsonObject{{QStringLiteral("id"), meeting.id},
                                    {QStringLiteral("title"), meeting.title},
                                    {QStringLiteral("start"), instant(meeting.start)},
                                    {QStringLiteral("join"), meeting.joinURL ? meeting.joinURL->toString() : QString()}});
    QJsonObject prep;
    for (auto it = model.prep().cbegin(); it != model.prep().cend(); ++it) {
        const PrepState &state = it.value();
        // Whatever is neither ready nor failed is reported as loading.
        prep.insert(it.key(), QJsonObject{{QStringLiteral("state"), state.isReady() ? QStringLiteral("ready")
                                                                        : state.isFailed() ? QStringLiteral("failed")
                                                                                           : QStringLiteral("loading")},
                                          {QStringLiteral("text"), state.note() ? state.note()->text : state.failureText()}});
    }
    QJsonObject edits;
    for (auto it = model.noteEdits().cbegin(); it != model.noteEdits().cend(); ++it)
        edits.insert(it.key(), it.value().text);
    // Stays an empty object while there is no answer, which sets that apart from one still
    // loading.
    QJsonObject answer;
    if (const auto &current = model.searchAnswer()) {
        answer.insert(QStringLiteral("loading"), current->isLoading);
        answer.insert(QStringLiteral("text"), current->text.value_or(QString()));
        answer.insert(QStringLiteral("error"), current->error.value_or(QString()));
    }
    QJsonArray hits;
    for (const auto &hit : model.searchHits())
        hits.append(hit.title);
    // Missing optional values become empty strings, so each key is present in every reply.
    return compact({{QStringLiteral("started"), model.isStarted()},
                    {QStringLiteral("signedIn"), model.isGoogleSignedIn()},
                    {QStringLiteral("signingIn"), model.isGoogleSigningIn()},
                    {QStringLiteral("email"), model.googleEmail().value_or(QString())},
                    {QStringLiteral("signInError"), model.googleSignInError().value_or(QString())},
                    {QStringLiteral("refreshing"), model.isRefreshing()},
                    {QStringLiteral("lastRefresh"), model.lastRefresh() ? instant(*model.lastRefresh()) : QString()},
                    {QStringLiteral("slackAccount"), model.slackAccount().value_or(QString())},
                    {QStringLiteral("meetings"), meetings},
                    {QStringLiteral("prep"), prep},
                    {QStringLiteral("noteEdits"), edits},
                    {QStringLiteral("searchHits"), hits},
                    {QStringLiteral("answer"), answer}});
}

bool E2EProbe::popupShown()
{
    QWidget *host = find(QStringLiteral("popupHost"));
    return host && host->isVisible();
}

// Measures the height that two more lines add, in the reading view and in the editor. Subtracting
// cancels the margins: with lines of 20 and margins of 8 in all, 68 - 28 = 40. This holds as long
// as no line wraps at the given width.
QString E2EProbe::noteLinePitch()
{
    const int width = 300;
    const QString one = QStringLiteral("Budget");
    const QString three = QStringLiteral("Budget\nHiring plan\nNext steps");
    const auto read = [width](const QString &text) {
        NoteTextView view(NoteTextView::Kind::note);
        view.setStyled({text, {}});
        return view.heightForWidth(width);
    };
    const auto edited = [width](const QString &text) {
        NoteEditor editor(text, text, [] {});
        // Laid out by its own document, as it is drawn.
        editor.resize(width, NoteEditor::defaultWidth);
        editor.document()->setTextWidth(width);
        return editor.heightForWidth(width);
    };
    return compact(QJsonObject{{QStringLiteral("read"), read(three) - read(one)},
                               {QStringLiteral("edited"), edited(three) - edited(one)}});
}

void E2EProbe::signInWithGoogle() { AppModel::shared().signInWithGoogle(); }

void E2EProbe::signOutGoogle() { AppModel::shared().signOutGoogle(); }

void E2EProbe::signInWithSlack() { AppModel::shared().signInWithSlack(); }

bool E2EProbe::saveNote(const QString &meetingID, const QString &text)
{
    AppModel &model = AppModel::shared();
    const Meeting *meeting = meetingByID(model, meetingID);
    if (!meeting)
        return false;
    // A meeting without prep gives a default state here, and without a note the base is empty. The
    // base is the prepared note's text, not an earlier edit.
    const auto state = model.prep().value(meetingID);
    const QString base = state.note() ? state.note()->text : QString();
    model.saveNote(*meeting, base, text);
    // The model has taken the edit; the write to disk may still be waiting on the file queue.
    return true;
}

void E2EProbe::search(const QString &text) { AppModel::shared().updateSearch(text); }

void E2EProbe::askKavri() { AppModel::shared().askKavri(); }

void E2EProbe::openSettings() { AppActions::call(AppActions::openSettings); }

// The value is passed on as a string, whatever kind of setting the key names.
void E2EProbe::setDefault(const QString &key, const QString &value)
{
    UserDefaults::shared().set(key, value);
}

bool E2EProbe::openLink(const QString &url) { return BrowserOpener::system()->open(QUrl(url)); }
