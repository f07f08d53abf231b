#include "Platform/FreedMemory.h"

#include "testkit/FakeClock.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using QuorvantaTest::FakeClock;

TEST(FreedMemory, TrimsAtMostOncePerIntervalAndAgainAfterTheClockWasSetBack)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    auto clock = std::make_shared<FakeClock>(start);
    FreedMemory freed(clock, std::chrono::minutes(15));

    const struct {
        QDateTime now;
        bool trims;
    } steps[] = {
        {start, true},                        // the first call
        {start.addSecs(5 * 60), false},       // after the next refresh
        {start.addSecs(15 * 60 - 1), false},  // a second short of the interval
        {start.addSecs(15 * 60), true},       // due
        {start.addSecs(16 * 60), false},
        {start.addSecs(-3600), true},         // the clock was set back: due rather than stuck
        {start.addSecs(-3600 + 60), false},
    };
    for (const auto &step : steps) {
        clock->set(step.now);
        EXPECT_EQ(freed.releaseIfDue(), step.trims) << step.now.toString(Qt::ISODate).toStdString();
    }
}

// A big block freed must not raise the size from which blocks get pages of
// their own: blocks of that size would then come from the heap and fragment it.
TEST(FreedMemory, BlocksOf128KBAndMoreKeepPagesOfTheirOwnAfterABiggerOneWasFreed)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "glibc's own allocator only";
#else
    FreedMemory::tuneAllocator();
    void *volatile big = std::malloc(4 * 1024 * 1024);
    static_cast<char *>(big)[0] = 1;
    std::free(big);

    for (const std::size_t size : {std::size_t(128 * 1024), std::size_t(512 * 1024), std::size_t(2 * 1024 * 1024)}) {
        const std::size_t mappedBefore = mallinfo2().hblks;
        void *volatile block = std::malloc(size);
        static_cast<char *>(block)[0] = 1;
        EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1) << size;
        std::free(block);
    }
#endif
}

namespace {

// Anonymous executable mappings: where compiled patterns' machine code lives.
int executableAnonymousMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 5 && fields[1].contains('x'))
            ++count;
    }
    return count;
}

} // namespace

TEST(FreedMemory, RegularExpressionsRunInterpretedWhileProgramsStartedLaterSeeTheEnvironmentAsItWas)
{
    if (executableAnonymousMappings() != 0)
        GTEST_SKIP() << "this process compiled a pattern to machine code before the test";
    // A value of the user's own stands.
    qputenv("QT_ENABLE_REGEXP_JIT", "1");
    FreedMemory::keepRegularExpressionsInterpreted();
    EXPECT_EQ(qgetenv("QT_ENABLE_REGEXP_JIT"), QByteArray("1"));
    qunsetenv("QT_ENABLE_REGEXP_JIT");

    FreedMemory::keepRegularExpressionsInterpreted();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"));
    const QRegularExpression address(QStringLiteral("([a-z.]+)@([a-z]+)\\.test"));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(address.match(QStringLiteral("write to person%1.name@team.test today").arg(i)).captured(2),
                  QStringLiteral("team"));
    EXPECT_EQ(executableAnonymousMappings(), 0);
}
