// A settings file that cannot be read is moved aside; the copy holds the
// user's settings and is as private as the settings file itself.
#include "Support/UserDefaults.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace DamagedSettingsCopyCases {

TEST(DamagedSettingsCopy, IsOwnerOnlyWhateverModeTheFileHad)
{
    for (const mode_t original : {mode_t(0644), mode_t(0666), mode_t(0600)}) {
        SCOPED_TRACE(original);
        QuorvantaTest::TempDir folder;
        const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
        // A settings file the user wrote by hand, with the shell's usual mode.
        folder.write(QStringLiteral("quorvanta.conf"), QByteArray("\x00\xff\xfe not settings \x01\n[[[\n=\n", 26));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), original), 0);

        UserDefaults store(path);

        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("quorvanta.corrupt-*.conf")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(aside.first())).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
}

} // namespace DamagedSettingsCopyCases
