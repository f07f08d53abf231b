#pragma once

#include <QObject>
#include <QString>

// What the end-to-end test asks of the running application over the session
// bus (object /E2E, interface com.tarvel.quorvanta.E2E). It exists only in
// the test build's executable: widgets are found by object name,
// accessible name or text, so the walk drives the same controls a user sees, and a
// few model commands stand in for views that do not exist yet.
class E2EProbe final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarvel.quorvanta.E2E")
public:
    static inline const QString objectPath = QStringLiteral("/E2E");
    // Registers a probe on the session bus once the application exists.
    static void install();

public slots:
    // A widget by object name, accessible name or its text ("Outer/Inner": one
    // inside another; a visible one first, a name before a text), as JSON: found,
    // className, enabled, checked, visible, x, y, width, height (global), windowX, windowY (inside its window),
    // text, window (its window's title), windowId (its window's id on the
    // display, 0 when it has none), active (its window has the focus),
    // exposed (its window is on the screen and drawn), moving (an animation
    // under way changes it or a widget holding it).
    Q_SCRIPTABLE QString widget(const QString &name);
    // Scrolls the widget found as widget() finds it into its scroll area's
    // view, as a user would before clicking it; false when there is none.
    Q_SCRIPTABLE bool reveal(const QString &name);
    // Clicks a button found as widget() finds it; false when there is none.
    Q_SCRIPTABLE bool click(const QString &name);
    // The visible top-level windows, as a JSON array.
    Q_SCRIPTABLE QString windows();
    // The model's published state, as JSON.
    Q_SCRIPTABLE QString state();
    Q_SCRIPTABLE bool popupShown();
    // How far apart the lines of a note are drawn, read and being edited, in
    // the app's own fonts on its platform, as JSON: read, edited (twice the
    // line pitch: from the first line of a note of three to the last).
    Q_SCRIPTABLE QString noteLinePitch();

    Q_SCRIPTABLE void signInWithGoogle();
    Q_SCRIPTABLE void signOutGoogle();
    Q_SCRIPTABLE void signInWithSlack();
    // Stores the user's edit of the meeting's prep note.
    Q_SCRIPTABLE bool saveNote(const QString &meetingID, const QString &text);
    Q_SCRIPTABLE void search(const QString &text);
    Q_SCRIPTABLE void askKavri();
    Q_SCRIPTABLE void openSettings();
    Q_SCRIPTABLE void setDefault(const QString &key, const QString &value);
    // Opens a link through the app's opener; whether the opener took it.
    Q_SCRIPTABLE bool openLink(const QString &url);
};
