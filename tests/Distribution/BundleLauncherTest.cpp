// The portable bundle's launcher (bin/quorvanta) on bundles made here: it
// starts libexec/quorvanta with the arguments as given, through a link too,
// and puts lib/compat/cxx on the library path only where the bundle's C++
// runtime defines a version the system's lacks.
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

// A bundle with the real launcher and a program that prints what it got.
QString makeBundle(const TempDir &dir, const QByteArray &bundledRuntime = {}, const QString &folder = QStringLiteral("My Apps"))
{
    const QString relative = folder + QStringLiteral("/Quorvanta");
    const QString bundle = dir.filePath(relative);
    QDir().mkpath(bundle + QStringLiteral("/bin"));
    QFile::copy(QStringLiteral(QV_BUNDLE_LAUNCHER), bundle + QStringLiteral("/bin/quorvanta"));
    dir.write(relative + QStringLiteral("/libexec/quorvanta"),
              "#!/bin/sh\nprintf '%s|%s|%s' \"$0\" \"$*\" \"$LD_LIBRARY_PATH\"\n");
    QFile::setPermissions(bundle + QStringLiteral("/libexec/quorvanta"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!bundledRuntime.isEmpty())
        dir.write(relative + QStringLiteral("/lib/compat/cxx/libstdc++.so.6"), bundledRuntime);
    return bundle;
}

QStringList run(const QString &program, const QStringList &arguments, const QString &libraryPath = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('|'));
}

TEST(BundleLauncher, StartsTheProgramWithItsArgumentsThroughALinkToo)
{
    TempDir dir;
    const QString bundle = makeBundle(dir);
    const QStringList out = run(bundle + QStringLiteral("/bin/quorvanta"), {QStringLiteral("--version"), QStringLiteral("a b")});
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1], QStringLiteral("--version a b"));
    EXPECT_EQ(out[2], QString());

    ASSERT_TRUE(QFile::link(bundle + QStringLiteral("/bin/quorvanta"), dir.filePath(QStringLiteral("quorvanta"))));
    const QStringList linked = run(dir.filePath(QStringLiteral("quorvanta")), {QStringLiteral("x")});
    ASSERT_EQ(linked.size(), 3);
    EXPECT_EQ(linked[1], QStringLiteral("x"));
}

TEST(BundleLauncher, UsesTheBundledCxxRuntimeOnlyWhereTheSystemsIsOlder)
{
    struct Case {
        const char *name;
        QByteArray runtime;
        bool used;
    };
    const Case cases[] = {
        {"the bundle's defines a version no system has", QByteArray("\0GLIBCXX_3.4.99\0CXXABI_1.3.1\0", 29), true},
        {"the bundle's ABI is newer", QByteArray("\0GLIBCXX_3.4.1\0CXXABI_1.3.99\0", 29), true},
        {"the system's is as new or newer", QByteArray("\0GLIBCXX_3.4.1\0GLIBCXX_3.4.2\0CXXABI_1.3.1\0", 43), false},
        // A longer number in a name that is no version name counts for nothing.
        {"a name that only starts like a version", QByteArray("\0GLIBCXX_3.4.99x\0XGLIBCXX_3.4.98\0", 33), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString bundle = makeBundle(dir, c.runtime);
        const QStringList out = run(bundle + QStringLiteral("/bin/quorvanta"), {}, QStringLiteral("/before"));
        ASSERT_EQ(out.size(), 3);
        const QString compat = QDir(bundle).filePath(QStringLiteral("lib/compat/cxx"));
        EXPECT_EQ(out[2], c.used ? compat + QStringLiteral(":/before") : QStringLiteral("/before"));
    }
}

// The dynamic linker splits its search path at ':' and ';' (the pieces
// would be folders relative to wherever the program runs) and replaces
// $ORIGIN, $LIB and $PLATFORM in it: a bundle whose folder name holds any of
// them never puts that name on the library path, and the program still starts.
TEST(BundleLauncher, PutsNoFolderNameTheLinkerReadsOtherwiseOnTheLibraryPath)
{
    const QByteArray newerRuntime("\0GLIBCXX_3.4.99\0CXXABI_1.3.1\0", 29);
    for (const QString folder : {QStringLiteral("apps:lib"), QStringLiteral("apps;lib"), QStringLiteral("$ORIGIN"),
                                 QStringLiteral("${LIB}"), QStringLiteral("a:$PLATFORM;b")}) {
        SCOPED_TRACE(folder.toStdString());
        TempDir dir;
        const QString bundle = makeBundle(dir, newerRuntime, folder);
        const QStringList out = run(bundle + QStringLiteral("/bin/quorvanta"), {QStringLiteral("x")}, QStringLiteral("/before"));
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[1], QStringLiteral("x"));
        EXPECT_EQ(out[2], QStringLiteral("/before"));
    }
}

} // namespace
