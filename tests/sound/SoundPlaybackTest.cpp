// The alarm heard for real: sounds played through libcanberra to a PulseAudio
// null sink and recorded from its monitor with parec (run by
// testkit/with-pulseaudio.sh), and the warning when no sound server answers.

#include "Alerts/AlarmSound.h"
#include "Platform/CanberraSoundPlayer.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// Records the null sink's monitor as 16-bit mono samples.
class Recorder {
public:
    Recorder()
    {
        m_parec.start(QStringLiteral("parec"), {QStringLiteral("--device=alarm.monitor"), QStringLiteral("--raw"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                                                QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=20")});
    }
    ~Recorder()
    {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
    bool started() { return m_parec.waitForStarted(5000); }
    // Waits until the recording delivers samples (the stream is connected).
    bool waitForStream()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            m_parec.waitForReadyRead(100);
            m_bytes += m_parec.readAll();
            if (m_bytes.size() > 4410)
                return true;
        }
        return false;
    }
    // The loudest sample heard within `ms` from now.
    int peakWithin(int ms)
    {
        m_bytes.clear();
        int peak = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && peak < 2000) {
            m_parec.waitForReadyRead(50);
            m_bytes += m_parec.readAll();
            const auto *samples = reinterpret_cast<const qint16 *>(m_bytes.constData());
            for (qsizetype i = 0; i < m_bytes.size() / 2; ++i)
                peak = std::max(peak, std::abs(int(samples[i])));
            m_bytes.remove(0, m_bytes.size() - m_bytes.size() % 2);
        }
        return peak;
    }

private:
    QProcess m_parec;
    QByteArray m_bytes;
};

TEST(SoundPlayback, GlassAndAThemeSoundAreHeard)
{
    CanberraSoundPlayer player;
    for (const QString &name : {QStringLiteral("Glass"), QStringLiteral("bell")}) {
        Recorder recorder;
        ASSERT_TRUE(recorder.started());
        ASSERT_TRUE(recorder.waitForStream());
        EXPECT_LT(recorder.peakWithin(300), 100) << "silence before the sound";
        ASSERT_EQ(player.play(name), SoundPlayer::Outcome::playing) << qPrintable(name);
        EXPECT_GT(recorder.peakWithin(3000), 1000) << qPrintable(name) << " was not heard";
        // The recorder stops listening at the first loud samples: let the sound
        // end, so that the next one starts in silence.
        QElapsedTimer ending;
        ending.start();
        while (recorder.peakWithin(300) >= 100 && ending.elapsed() < 5000) {
        }
    }
}

// The libraries of this process whose file names hold `part`.
QStringList mappedLibraries(const QString &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString file = QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
        if (file.contains(part) && !out.contains(file))
            out.append(file);
    }
    return out;
}

TEST(SoundPlayback, ClosedWhenIdleAndHeardAgain)
{
    auto clock = std::make_shared<FakeClock>();
    CanberraSoundPlayer player(std::nullopt, {}, {}, clock);
    Recorder recorder;
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(recorder.waitForStream());
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const qsizetype threadsBefore = threads();
    for (int round = 0; round < 2; ++round) {
        // Each time the connection is opened by the play itself, which waits for it.
        EXPECT_FALSE(player.isOpen());
        ASSERT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::playing) << round;
        // Not closed while the sound plays, however long ago the last play was.
        clock->advance(CanberraSoundPlayer::idleClose);
        EXPECT_TRUE(player.isOpen()) << round;
        EXPECT_GT(recorder.peakWithin(3000), 1000) << round << ": not heard";
        QElapsedTimer ending;
        ending.start();
        while (recorder.peakWithin(300) >= 100 && ending.elapsed() < 5000) {
        }
        // Closed once idle: canberra's backend and the sound server's thread go
        // with the connection (the server's client libraries cannot be unloaded).
        ASSERT_TRUE(spinUntil([&] {
            clock->advance(CanberraSoundPlayer::idleClose);
            return !player.isOpen();
        })) << round;
        EXPECT_EQ(mappedLibraries(QStringLiteral("libcanberra-pulse")), QStringList()) << round;
        EXPECT_EQ(threads(), threadsBefore) << round;
    }
}

TEST(SoundPlayback, NamesThatAreNotSoundsFindNothing)
{
    CanberraSoundPlayer player;
    for (const QString &name : {QStringLiteral("Submarine"), QStringLiteral("../stereo/bell"), QStringLiteral(".hidden"),
                               QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga"), QString()})
        EXPECT_EQ(player.play(name), SoundPlayer::Outcome::notFound) << qPrintable(name);
}

TEST(SoundPlayback, WithoutASoundServerTheAlarmWarnsOnce)
{
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/quorvanta-no-server");
    ScopedEnv driver("CANBERRA_DRIVER", "pulse");
    TempDir dir;
    UserDefaults defaults(dir.filePath("settings.conf"));
    AppSettings::registerDefaults(defaults);
    CapturedLog log;
    AlarmSound alarm(std::make_shared<CanberraSoundPlayer>(), Async::Clock::system(), defaults);
    alarm.play(3);
    const bool warned = spinUntil([&] { return !log.flushed().empty() && !log.withEvent("sound.unavailable").empty(); }, 5s);
    ASSERT_TRUE(warned);
    // Longer than the three plays would take.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000)
        drainEvents();
    const auto warnings = log.withEvent(QStringLiteral("sound.unavailable"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].fields->value("name"), "Glass");
    EXPECT_EQ(warnings[0].fields->value("found"), "false");
}

} // namespace
