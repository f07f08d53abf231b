/*
 * Plays a sound repeatedly in a coroutine that holds shared copies of what it needs rather than
 * the object that began it. play() cancels the old token, stores a new one and queues run();
 * stop() cancels that token, which run() tests before each pass and hands to its sleep.
 */
#include "Alerts/AlarmSound.h"

#include "Support/AppSettings.h"
#include "Support/Error.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
const QString fallbackName = QStringLiteral("Glass");
}

AlarmSound::AlarmSound(std::shared_ptr<SoundPlayer> player, std::shared_ptr<Async::Clock> clock, UserDefaults &defaults)
    : m_player(std::move(player)), m_clock(std::move(clock)), m_defaults(&defaults)
{
}

AlarmSound::~AlarmSound() { stop(); }

void AlarmSound::play(int repeats)
{
    stop();
    const QString name = AppSettings::soundName(*m_defaults);
    Async::CancelToken token;
    m_task = token;
    // Captures copies and not `this`, so the queued call stays valid if the object goes first; the
    // destructor's cancel then ends run() before its first play.
    auto start = [player = m_player, clock = m_clock, name, repeats, token] {
        Async::startVoid(run(player, clock, name, repeats, token));
    };
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
    else
        start();
}

void AlarmSound::stop()
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
}

QCoro::Task<void> AlarmSound::run(std::shared_ptr<SoundPlayer> player, std::shared_ptr<Async::Clock> clock, QString name,
                                  int repeats, Async::CancelToken token)
{
    // With 3 repeats it plays and then waits 1.4 s three times, the last wait included.
    for (int pass = 0; pass < repeats; ++pass) {
        if (token.isCancelled())
            co_return;
        SoundPlayer::Outcome outcome = player->play(name);
        // Only a missing sound falls back; a failed one ends the alarm.
        if (outcome == SoundPlayer::Outcome::notFound && name != fallbackName)
            outcome = player->play(fallbackName);
        if (outcome != SoundPlayer::Outcome::playing) {
            Log::shared().write(Log::Level::warning, Log::Category::alerts, QStringLiteral("sound.unavailable"),
                                std::nullopt,
                                {{QStringLiteral("name"), name},
                                 {QStringLiteral("found"), outcome == SoundPlayer::Outcome::failed}});
            co_return;
        }
        // A wait cut short counts as done; the test above then ends the alarm.
        bool cancelled = false;
        try {
            co_await clock->sleep(AlarmSound::gap, token);
        } catch (const CancellationError &) {
            cancelled = true;
        }
        if (cancelled)
            co_return;
    }
}
