#pragma once

#include "Platform/SoundPlayer.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace QuorvantaTest {

// A sound player that plays nothing: it records each play with the clock's
// time. Names in `known` exist; without a device nothing is found, and a
// `broken` device finds sounds but plays none. Each warm() is recorded with
// the clock's time too.
class FakeSoundPlayer final : public SoundPlayer {
public:
    struct Play {
        QString name;
        QDateTime at;
    };

    explicit FakeSoundPlayer(std::shared_ptr<Async::Clock> clock) : m_clock(std::move(clock)) {}

    Outcome play(const QString &name) override
    {
        ++attempts;
        if (!hasDevice || !known.contains(name))
            return Outcome::notFound;
        if (broken)
            return Outcome::failed;
        plays.push_back({name, m_clock->now()});
        return Outcome::playing;
    }

    void warm() override { warmed.push_back(m_clock->now()); }

    QSet<QString> known{QStringLiteral("Glass"), QStringLiteral("bell"), QStringLiteral("complete")};
    bool hasDevice = true;
    bool broken = false;
    int attempts = 0;
    std::vector<Play> plays;
    std::vector<QDateTime> warmed;

private:
    std::shared_ptr<Async::Clock> m_clock;
};

} // namespace QuorvantaTest
