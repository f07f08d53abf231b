// The main of every test program: a Qt application object (offscreen, so
// widget tests run without a display), private XDG folders so no test touches
// the user's own files, and the mark that makes the run count as a test run.
#include "testkit/TestEnvironment.h"

#include "Support/Log.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    Log::markTestProgram();

    QTemporaryDir home;
    home.setAutoRemove(true);
    QuorvantaTest::useIsolatedFolders(home.path());

    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
