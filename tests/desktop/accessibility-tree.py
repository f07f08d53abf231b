#!/usr/bin/env python3
"""What a screen reader finds of the running application, read from the
accessibility bus with pyatspi (run by accessibility-on-panel.sh with the
popup open on a sample day).

  accessibility-tree.py APP_PID

Checks, each reported on its own, exit status 1 when any fails:
- the popup is a window of the application in the tree, named and showing;
- the next meeting's card is a panel and the other meetings are list items,
  named by their titles;
- its search field, buttons and meeting rows are there with their names, and
  no control it shows is nameless;
- "Earlier" and the prep note's People header say whether they are expanded
  or collapsed, and the state follows a press of the header;
- the note opens in an editor that is named, editable and focused;
- a meeting alert's panel is a window of the application with its buttons.
"""

import subprocess
import sys
import time

import pyatspi

APP_PID = int(sys.argv[1])
failures = []

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK,
}
WINDOW_ROLES = {pyatspi.ROLE_WINDOW, pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG}


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def probe(method, *args):
    """Asks the app's test probe on the session bus."""
    subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=com.tarvel.quorvanta", "/E2E",
                    "com.tarvel.quorvanta.E2E." + method] + list(args),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def wait_for(seconds, find):
    """The first true answer of find() within the deadline, else None."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except Exception:  # an object that left the tree while it was read
            found = None
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def states(node):
    return set(node.getState().getStates())


def showing(node):
    return pyatspi.STATE_SHOWING in states(node)


def walk(node, depth=0):
    """The node and everything under it that is shown (a hidden branch is skipped whole)."""
    if node is None or depth > 60:
        return
    yield node
    for child in node:
        if child is not None and showing(child):
            yield from walk(child, depth + 1)


def describe(node):
    names = sorted(pyatspi.stateToString(s) for s in states(node))
    return "%s %r [%s]" % (node.getRoleName(), node.name, ", ".join(names))


def dump(node, depth=0):
    """Prints the node and what is shown under it, one line each, indented."""
    try:
        print("  " * depth + describe(node))
        for child in node:
            if child is not None and (depth == 0 or showing(child)):
                dump(child, depth + 1)
    except Exception as error:  # an object that left the tree while it was read
        print("  " * depth + "(gone: %s)" % error)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == APP_PID:
            return app
    return None


def windows():
    app = application()
    return [w for w in app if w is not None] if app else []


def popup():
    for window in windows():
        if window.name == "Quorvanta" and showing(window):
            return window
    return None


def find(root, role, name=None, prefix=None):
    for node in walk(root):
        if node.getRole() != role:
            continue
        if name is not None and node.name != name:
            continue
        if prefix is not None and not node.name.startswith(prefix):
            continue
        return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press"):
            action.doAction(i)
            return True
    fail("%s has no Press action (actions: %s)" % (describe(node),
         [action.getName(i) for i in range(action.nActions)]))
    return False


def disclosure(window, prefix):
    """A header of a collapsible section: expandable and either expanded or collapsed, never both."""
    header = wait_for(10, lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, prefix=prefix))
    if not header:
        fail("no button named %r in the popup" % prefix)
        return None
    have = states(header)
    if pyatspi.STATE_EXPANDABLE not in have:
        fail("%s is not expandable" % describe(header))
    if (pyatspi.STATE_EXPANDED in have) == (pyatspi.STATE_COLLAPSED in have):
        fail("%s says neither or both of expanded and collapsed" % describe(header))
    return header


def toggles(header, label):
    """A press turns an expanded header collapsed and back (or the other way)."""
    was_expanded = pyatspi.STATE_EXPANDED in states(header)
    if not press(header):
        return
    turned = wait_for(5, lambda: (pyatspi.STATE_EXPANDED in states(header)) != was_expanded)
    if not turned:
        fail("%s: a press left it %s" % (label, "expanded" if was_expanded else "collapsed"))
        return
    if (pyatspi.STATE_COLLAPSED in states(header)) != was_expanded:
        fail("%s after a press: %s" % (label, describe(header)))


# 1. The popup is a window of the application.
window = wait_for(15, popup)
if not window:
    app = application()
    fail("the popup is not in the accessibility tree; the application %s has: %s"
         % ("is there" if app else "is missing", [describe(w) for w in windows()]))
    sys.exit(1)
if window.getRole() not in WINDOW_ROLES:
    fail("the popup's role is %s" % window.getRoleName())
if window.getIndexInParent() < 0 or window.parent is None or window.parent.get_process_id() != APP_PID:
    fail("the popup does not name the application as its parent")

# 2. Its search field, buttons and rows, with names.
field = wait_for(5, lambda: find(window, pyatspi.ROLE_ENTRY, name="Search meetings and notes")
                 or find(window, pyatspi.ROLE_TEXT, name="Search meetings and notes"))
if not field:
    fail("no search field named \"Search meetings and notes\"")
else:
    for state in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED):
        if state not in states(field):
            fail("the search field is not %s: %s" % (pyatspi.stateToString(state), describe(field)))

hero = wait_for(10, lambda: find(window, pyatspi.ROLE_PANEL, name="Design review with Dana"))
if not hero:
    fail("the next meeting's card is not a panel named by its title")
for title in ("Product sync", "Customer visit: Northwind"):
    if not wait_for(10, lambda: find(window, pyatspi.ROLE_LIST_ITEM, name=title)):
        fail("no list item named %r" % title)
for name in ("Read note", "Settings (Ctrl+,)", "Refresh (Ctrl+R)"):
    if not find(window, pyatspi.ROLE_PUSH_BUTTON, name=name):
        fail("no button named %r" % name)

nameless = [describe(n) for n in walk(window) if n.getRole() in CONTROL_ROLES and not n.name.strip()]
if nameless:
    fail("controls without a name: %s" % nameless)

# 3. The sections that fold say whether they are open.
earlier = disclosure(window, "Earlier")
if earlier:
    if pyatspi.STATE_COLLAPSED not in states(earlier):
        fail("\"Earlier\" starts expanded: %s" % describe(earlier))
    toggles(earlier, "Earlier")
    if not wait_for(5, lambda: find(window, pyatspi.ROLE_LIST_ITEM, prefix="Team standup")):
        fail("opening \"Earlier\" showed no row of the earlier meeting")

# The note's People: with two people everything is shown and nothing folds
# (a section folds from three people; Sources and folding People are
# checked in process, the sample day has neither).
read = find(window, pyatspi.ROLE_PUSH_BUTTON, name="Read note")
if read and press(read):
    people = wait_for(10, lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, name="People"))
    if not people:
        fail("the unfolded note has no \"People\" header")
    else:
        have = states(people)
        if pyatspi.STATE_EXPANDED not in have or pyatspi.STATE_COLLAPSED in have:
            fail("\"People\" with everyone shown is not expanded: %s" % describe(people))
        if pyatspi.STATE_EXPANDABLE in have:
            fail("\"People\" says it folds, but two people never fold: %s" % describe(people))

# 4. The note's editor.
note = wait_for(10, lambda: next((n for n in walk(window)
                                  if n.name.startswith("Final mock-ups") or "spring launch" in n.name), None))
if not note:
    fail("the unfolded note is not in the tree")
else:
    note.queryComponent().grabFocus()
    wait_for(5, lambda: pyatspi.STATE_FOCUSED in states(note))
    subprocess.run(["xdotool", "key", "Return"], check=False)
    editor = wait_for(10, lambda: find(window, pyatspi.ROLE_TEXT, name="Note")
                      or find(window, pyatspi.ROLE_ENTRY, name="Note"))
    if not editor:
        fail("no editor named \"Note\" after Return on the note (%s)" % describe(note))
    else:
        have = states(editor)
        for state in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_MULTI_LINE):
            if state not in have:
                fail("the note editor is not %s: %s" % (pyatspi.stateToString(state), describe(editor)))
        text = editor.queryText()
        if "spring launch" not in text.getText(0, text.characterCount):
            fail("the note editor's text is not the note's")
        subprocess.run(["xdotool", "key", "Escape"], check=False)

# 5. A meeting alert: the design review is a few minutes ahead, within a ten-minute lead.
probe("setDefault", "string:alert.leadMinutes", "string:10")


def alert_panel():
    for each in windows():
        if showing(each):
            panel = find(each, pyatspi.ROLE_PANEL, name="Meeting alert") or \
                next((n for n in walk(each) if n.name == "Meeting alert"), None)
            if panel:
                return each, panel
    return None


found = wait_for(90, alert_panel)
if not found:
    fail("no alert panel in the tree; windows: %s" % [describe(w) for w in windows()])
else:
    alert_window, panel = found
    if alert_window.getRole() not in WINDOW_ROLES:
        fail("the alert panel's window has the role %s" % alert_window.getRoleName())
    if "Design review" not in alert_window.name:
        fail("the alert panel's window is named %r" % alert_window.name)
    for name in ("Join now", "Dismiss"):
        button = find(alert_window, pyatspi.ROLE_PUSH_BUTTON, name=name)
        if not button:
            fail("the alert panel has no button named %r: %s" % (name, [describe(n) for n in walk(alert_window)]))
        elif pyatspi.STATE_ENABLED not in states(button):
            fail("the alert panel's %r is not enabled" % name)
    nameless = [describe(n) for n in walk(alert_window) if n.getRole() in CONTROL_ROLES and not n.name.strip()]
    if nameless:
        fail("controls without a name in the alert panel: %s" % nameless)

if failures:
    print("--- the application's windows as the tree has them:")
    for each in windows():
        dump(each)
sys.exit(1 if failures else 0)
