#pragma once

// The application: a tray item and its popup, no main window, no taskbar entry.
namespace QuorvantaApp {

// Makes the application object, lets only one instance run per session
// (a second start asks the first to show its popup and returns 0), wires the
// app once the event loop runs and returns 0 when the loop ends.
int main(int argc, char **argv);

} // namespace QuorvantaApp
