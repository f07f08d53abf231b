#pragma once

// The body of a test program's main: offscreen Qt (so widget tests run
// without a display), private XDG folders so no test touches the user's own
// files, the mark that makes the run count as a test run, the application
// object (a QGuiApplication, or a QApplication in programs of widget tests,
// which link testkit/ui/WidgetApplication.cpp), then every test.

#include <QGuiApplication>

#include <memory>

namespace QuorvantaTest {

// Defined weakly in TestMain.cpp; widget test programs link a strong
// definition that makes a QApplication.
std::unique_ptr<QGuiApplication> makeApplication(int &argc, char **argv);

int runTestProgram(int argc, char **argv);

} // namespace QuorvantaTest
