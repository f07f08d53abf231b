/*
 * Checks the choices and labels of the alert settings: a time of day stored as minutes after
 * midnight, the lead and repeat lists, the sound names gathered from folders, and the Do Not
 * Disturb badge. Tables of inputs run through one function at a time, and the folder scans get
 * their own tree in a temporary directory. One test installs a Korean translator for the whole
 * process and has to remove it before the next test runs.
 */
#include "Presentation/AlertsPaneContent.h"

#include "testkit/TempDir.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

using QuorvantaTest::TempDir;

namespace {

struct TimeCase {
    qint64 minutes;
    QTime shown;
};

TEST(AlertsPaneContent, BriefTimeReadsStoredMinutesOnTheWallClock)
{
    // Minutes wrap around the day in both directions: 1441 - 1440 = 1 gives 00:01, and -30 + 1440
    // = 1410 gives 23:30. A plain C++ remainder would leave -30 negative, which is no valid time.
    const TimeCase cases[] = {
        {420, QTime(7, 0)},   // the default
        {0, QTime(0, 0)},     // midnight
        {390, QTime(6, 30)},
        {1439, QTime(23, 59)},
        {1441, QTime(0, 1)},  // past the day's end: the next day's 00:01, shown as its time
        {-30, QTime(23, 30)}, // written elsewhere, below zero
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertsPaneContent::briefTime(c.minutes), c.shown) << c.minutes;
}

TEST(AlertsPaneContent, ChosenTimeStoresHourAndMinuteOnly)
{
    const std::pair<QTime, int> cases[] = {
        {QTime(7, 0), 420},
        {QTime(6, 30), 390},
        {QTime(0, 0), 0},
        {QTime(23, 59, 59), 1439}, // seconds are ignored
        {QTime(), 420},            // no time at all stands for 07:00
    };
    for (const auto &[time, minutes] : cases)
        EXPECT_EQ(AlertsPaneContent::briefMinutes(time), minutes) << time.toString().toStdString();
    // Every minute of the day survives the round trip.
    for (int minutes = 0; minutes < 24 * 60; ++minutes)
        ASSERT_EQ(AlertsPaneContent::briefMinutes(AlertsPaneContent::briefTime(minutes)), minutes);
}

TEST(AlertsPaneContent, StoredNumberOutsideTheListIsAddedLast)
{
    const auto &lead = AlertsPaneContent::leadTimes();
    // The stored 7 goes after 15 and not into its sorted place, so the standard choices keep their
    // positions. A value already in the list, like the 2 below, adds nothing.
    EXPECT_EQ(AlertsPaneContent::choices(lead, 7), (QList<int>{0, 1, 2, 3, 5, 10, 15, 7}));
    EXPECT_EQ(AlertsPaneContent::choices(lead, 2), lead);
    EXPECT_EQ(AlertsPaneContent::choices(AlertsPaneContent::repeatCounts(), 4), (QList<int>{1, 2, 3, 5, 8, 4}));
}

TEST(AlertsPaneContent, LeadAndRepeatLabels)
{
    // Zero and one have wording of their own. From 2 up the number goes into the plural text,
    // which also serves a stored value outside the list, such as 7.
    const std::pair<int, QString> lead[] = {
        {0, "When the meeting starts"}, {1, "1 minute before"}, {2, "2 minutes before"}, {7, "7 minutes before"}};
    for (const auto &[n, text] : lead)
        EXPECT_EQ(AlertsPaneContent::leadLabel(n), text);
    const std::pair<int, QString> repeat[] = {{1, "Once"}, {2, "2 times"}, {4, "4 times"}, {8, "8 times"}};
    for (const auto &[n, text] : repeat)
        EXPECT_EQ(AlertsPaneContent::repeatLabel(n), text);
}

// Makes an empty file, creating its parent folders first because QFile::open does not. The ASSERT
// needs a void function and on failure leaves just this helper; the calling test goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(AlertsPaneContent, SoundNamesJoinOwnSoundsAndTheThemesAlarmLikeEventsOnceEach)
{
    TempDir dir;
    const QString own = dir.filePath("own");
    touch(own + "/Glass.oga");
    touch(own + "/Chime.wav");
    touch(own + "/notes.txt");
    const QString dataA = dir.filePath("a");
    const QString dataB = dir.filePath("b");
    touch(dataA + "/sounds/freedesktop/stereo/complete.oga");
    touch(dataA + "/sounds/freedesktop/stereo/bell.oga");
    touch(dataB + "/sounds/freedesktop/stereo/bell.oga"); // the same name in a second data folder
    touch(dataB + "/sounds/freedesktop/stereo/Glass.ogg"); // the same name as one of ours
    touch(dataB + "/sounds/freedesktop/stereo/alarm-clock-elapsed.oga");
    // Theme events that are no alarm: speaker tests, clicks, device beeps.
    for (const char *other : {"audio-channel-front-left", "audio-channel-rear-center", "audio-test-signal",
                              "audio-volume-change", "device-added", "power-unplug", "camera-shutter", "trash-empty"})
        touch(dataA + "/sounds/freedesktop/stereo/" + other + ".oga");
    // notes.txt is left out as it is no sound, bell and Glass appear once although two folders
    // hold them, and the missing folder adds nothing. Names come without their extension, so
    // Glass.oga and Glass.ogg count as the same sound. In the expected order capitals come before
    // small letters, which here also puts the own sounds first.
    EXPECT_EQ(AlertsPaneContent::soundNames(own, {dataA, dataB, dir.filePath("missing")}),
              (QStringList{"Chime", "Glass", "alarm-clock-elapsed", "bell", "complete"}));
}

TEST(AlertsPaneContent, SoundsShowReadableTranslatedNames)
{
    struct Case {
        const char *name;
        const char *english;
        const char *korean;
    };
    const Case cases[] = {
        {"Glass", "Glass", "유리잔"},
        {"alarm-clock-elapsed", "Alarm Clock", "알람 시계"},
        {"bell", "Bell", "벨"},
        {"complete", "Complete", "완료음"},
        {"message", "Message", "메시지"},
        {"message-new-instant", "Instant Message", "인스턴트 메시지"},
        {"phone-incoming-call", "Incoming Call", "전화 수신"},
        {"window-attention", "Attention", "주의"},
        {"dialog-information", "Information", "정보"},
        // A name kept from elsewhere shows as it is.
        {"Submarine", "Submarine", "Submarine"},
    };
    // This pass expects English and so has to run before the translator is installed.
    for (const Case &c : cases)
        EXPECT_EQ(AlertsPaneContent::soundLabel(c.name), QString::fromUtf8(c.english)) << c.name;
    // Every theme event offered has a name of its own.
    for (const QString &name : AlertsPaneContent::alarmThemeSounds())
        EXPECT_NE(AlertsPaneContent::soundLabel(name), name) << qPrintable(name);
    QTranslator korean;
    // Without the translation loaded, each translated row below would fail, so the test stops here
    // instead.
    ASSERT_TRUE(korean.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    // The label is looked up at each call: the same names give Korean text from here on, with no
    // list to rebuild.
    QCoreApplication::installTranslator(&korean);
    for (const Case &c : cases)
        EXPECT_EQ(AlertsPaneContent::soundLabel(c.name), QString::fromUtf8(c.korean)) << c.name;
    // Other tests in this process compare English texts, so the translator must not stay
    // installed.
    QCoreApplication::removeTranslator(&korean);
}

TEST(AlertsPaneContent, NoSoundsAnywhereLeavesGlass)
{
    TempDir dir;
    // With no folder to read, the list still offers one name instead of being empty.
    EXPECT_EQ(AlertsPaneContent::soundNames(dir.filePath("none"), {dir.filePath("nothing")}), QStringList{"Glass"});
}

TEST(AlertsPaneContent, SoundListIsMadeOnceAndHoldsOurOwnSound)
{
    const QStringList &first = AlertsPaneContent::systemSounds();
    EXPECT_TRUE(first.contains("Glass"));
    // Compares addresses, not contents: a list built anew on each call would fail here even with
    // equal names.
    EXPECT_EQ(&first, &AlertsPaneContent::systemSounds());
}

TEST(AlertsPaneContent, StoredSoundOutsideTheListSelectsNothing)
{
    const QStringList sounds{"Glass", "bell"};
    EXPECT_EQ(AlertsPaneContent::soundIndex(sounds, "bell"), 1);
    // An unknown name gives no index at all, so it cannot be mistaken for the first entry, whose
    // index is 0.
    EXPECT_EQ(AlertsPaneContent::soundIndex(sounds, "Submarine"), std::nullopt);
    EXPECT_EQ(AlertsPaneContent::soundIndex(sounds, "glass"), std::nullopt); // names are exact
}

TEST(AlertsPaneContent, DoNotDisturbBadgeShowsTheDesktopsSwitch)
{
    using Kind = StatusBadgeContent::Kind;
    // The switch has three states. An unknown one shares its kind with Off, so the text alone
    // tells the two apart.
    const struct {
        std::optional<bool> on;
        QString text;
        Kind kind;
    } cases[] = {
        {true, "On", Kind::warning},
        {false, "Off", Kind::off},
        {std::nullopt, "Unknown", Kind::off},
    };
    for (const auto &c : cases) {
        const auto badge = AlertsPaneContent::doNotDisturbBadge(c.on);
        EXPECT_EQ(badge.text, c.text);
        EXPECT_EQ(badge.kind, c.kind);
    }
}

} // namespace
