// The main of every test program (see TestProgram.h).
#include "testkit/TestProgram.h"

#include "testkit/TestEnvironment.h"

#include "Support/Log.h"

#include <QFile>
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

    // Inside a small file system of a test (SmallFileSystem), the program's own
    // folders (logs, caches) stay where they were, off the small one.
    const QString outerTemp = qEnvironmentVariable("QV_OUTER_TMPDIR");
    QTemporaryDir home = outerTemp.isEmpty() ? QTemporaryDir() : QTemporaryDir(outerTemp + QStringLiteral("/qv-home-XXXXXX"));
    home.setAutoRemove(true);
    useIsolatedFolders(home.path());
    // ...while the test's own temporary folders are on the small one.
    if (const QString small = qEnvironmentVariable("QV_SMALL_FILE_SYSTEM"); !small.isEmpty())
        qputenv("TMPDIR", QFile::encodeName(small));

    const auto app = makeApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace QuorvantaTest

int main(int argc, char **argv)
{
    return QuorvantaTest::runTestProgram(argc, argv);
}
