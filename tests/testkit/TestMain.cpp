// The main of every test program (see TestProgram.h).
#include "testkit/TestProgram.h"

#include "testkit/TestEnvironment.h"

#include "Support/Log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace QuorvantaTest {

__attribute__((weak)) std::unique_ptr<QGuiApplication> makeApplication(int &argc, char **argv)
{
    return std::make_unique<QGuiApplication>(argc, argv);
}

int runTestProgram(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    Log::markTestProgram();

    QTemporaryDir home;
    home.setAutoRemove(true);
    useIsolatedFolders(home.path());

    const auto app = makeApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace QuorvantaTest

int main(int argc, char **argv)
{
    return QuorvantaTest::runTestProgram(argc, argv);
}
