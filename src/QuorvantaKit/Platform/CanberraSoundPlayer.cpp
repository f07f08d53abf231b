#include "Platform/CanberraSoundPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <canberra.h>

namespace {

const QStringList extensions{QStringLiteral(".oga"), QStringLiteral(".ogg"), QStringLiteral(".wav")};

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer(std::optional<QStringList> themeFolders, ContextOpener opener,
                                         ContextCloser closer, std::shared_ptr<Async::Clock> clock)
    : m_themeFolders(themeFolders.value_or(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))),
      m_opener(opener ? std::move(opener) : ContextOpener(&CanberraSoundPlayer::openCanberraContext)),
      m_closer(closer ? std::move(closer) : ContextCloser(&CanberraSoundPlayer::closeCanberraContext)),
      m_clock(clock ? std::move(clock) : Async::Clock::system())
{
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    QObject::disconnect(m_removeAtQuit);
    m_lifetime.cancel();
    // An opening under way ends first; what it opened is closed with the rest.
    context();
    closeContext();
}

bool CanberraSoundPlayer::isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::optional<QString> CanberraSoundPlayer::locate(const QString &name)
{
    if (!isPlainName(name))
        return std::nullopt;
    // The app's own sounds live in the resources; the sound server needs a file.
    for (const QString &extension : extensions) {
        const QString resource = QStringLiteral(":/quorvanta/sounds/") + name + extension;
        if (!QFile::exists(resource))
            continue;
        if (!m_bundled) {
            m_bundled = std::make_unique<QTemporaryDir>();
            if (!m_bundled->isValid()) {
                m_bundled.reset();
                break;
            }
            if (auto *app = QCoreApplication::instance(); app && !m_removeAtQuit)
                m_removeAtQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { m_bundled.reset(); });
        }
        const QString file = m_bundled->filePath(name + extension);
        if (QFile::exists(file) || QFile::copy(resource, file))
            return file;
    }
    for (const QString &folder : m_themeFolders) {
        for (const QString &extension : extensions) {
            const QString file = QDir(folder).filePath(QStringLiteral("sounds/freedesktop/stereo/") + name + extension);
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return std::nullopt;
}

void *CanberraSoundPlayer::openCanberraContext()
{
    ca_context *context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Quorvanta", CA_PROP_APPLICATION_ID,
                            "com.tarvel.quorvanta", nullptr);
    if (ca_context_open(context) != CA_SUCCESS) {
        ca_context_destroy(context);
        return nullptr;
    }
    return context;
}

void CanberraSoundPlayer::closeCanberraContext(void *context)
{
    // Destroying the context also unloads the backend libcanberra loaded for it.
    ca_context_destroy(static_cast<ca_context *>(context));
}

void CanberraSoundPlayer::prepare()
{
    if (m_context || m_opening.valid())
        return;
    m_failed = false;
    m_opening = std::async(std::launch::async, m_opener);
    armIdleClose();
}

void *CanberraSoundPlayer::context()
{
    if (!m_context && m_opening.valid()) {
        m_context = m_opening.get();
        m_failed = !m_context;
    }
    return m_context;
}

void CanberraSoundPlayer::closeContext()
{
    if (m_context)
        m_closer(m_context);
    m_context = nullptr;
    m_played.clear();
}

bool CanberraSoundPlayer::stillPlaying()
{
    // Only ids played on the open context are asked about.
    std::erase_if(m_played, [this](quint32 id) {
        int playing = 0;
        return !m_context || ca_context_playing(static_cast<ca_context *>(m_context), id, &playing) != CA_SUCCESS
            || !playing;
    });
    return !m_played.empty();
}

void CanberraSoundPlayer::used()
{
    m_lastUse = m_clock->now();
    armIdleClose();
}

void CanberraSoundPlayer::warm()
{
    used();
    if (!m_failed)
        prepare();
}

void CanberraSoundPlayer::armIdleClose()
{
    // One wake at a time; it looks again at the last use when it comes.
    if (m_idleArmed || !(isOpen() || m_failed))
        return;
    m_idleArmed = true;
    const QDateTime now = m_clock->now();
    const QDateTime due = (m_lastUse.isValid() ? m_lastUse : now).addSecs(idleClose.count());
    Async::startVoid(idleCloseAfter(this, m_clock, std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(due))),
                                    m_lifetime));
}

QCoro::Task<void> CanberraSoundPlayer::idleCloseAfter(CanberraSoundPlayer *self, std::shared_ptr<Async::Clock> clock,
                                                      std::chrono::milliseconds wait, Async::CancelToken token)
{
    try {
        co_await clock->sleep(wait, token);
    } catch (const CancellationError &) {
        co_return; // the player went
    }
    if (token.isCancelled())
        co_return;
    self->m_idleArmed = false;
    self->closeIfIdle();
}

void CanberraSoundPlayer::closeIfIdle()
{
    const bool openingDone =
        !m_opening.valid() || m_opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    const bool idle = !m_lastUse.isValid() || m_lastUse.addSecs(idleClose.count()) <= m_clock->now();
    if (!idle || !openingDone || stillPlaying()) {
        // Used since, still opening or still playing: look again an idle time
        // after the last use (or from now, when that has passed).
        if (idle)
            m_lastUse = m_clock->now();
        armIdleClose();
        return;
    }
    context();
    closeContext();
    m_failed = false;
}

SoundPlayer::Outcome CanberraSoundPlayer::play(const QString &name)
{
    const auto file = locate(name);
    if (!file)
        return Outcome::notFound;
    used();
    // Closed for idleness: open now, and wait for it below.
    if (!m_failed)
        prepare();
    // Without a sound device nothing can be loaded; the next opening starts at
    // once, so that the next play finds it done.
    if (!context()) {
        prepare();
        return Outcome::notFound;
    }
    ca_proplist *props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return Outcome::failed;
    const QByteArray path = QFile::encodeName(*file);
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
    ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Meeting alarm");
    // Each play has an id of its own, so a new play never stops the last one.
    const quint32 id = m_nextID++;
    const int result = ca_context_play_full(static_cast<ca_context *>(m_context), id, props, nullptr, nullptr);
    ca_proplist_destroy(props);
    if (result == CA_SUCCESS) {
        m_played.push_back(id);
        return Outcome::playing;
    }
    // A sound server that went away is connected afresh, ahead of the next play.
    if (result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE) {
        closeContext();
        prepare();
    }
    return Outcome::failed;
}
