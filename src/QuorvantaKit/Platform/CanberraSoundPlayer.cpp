#include "Platform/CanberraSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <canberra.h>

namespace {

const QStringList extensions{QStringLiteral(".oga"), QStringLiteral(".ogg"), QStringLiteral(".wav")};

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer(std::optional<QStringList> themeFolders, ContextOpener opener)
    : m_themeFolders(themeFolders.value_or(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))),
      m_opener(opener ? std::move(opener) : ContextOpener(&CanberraSoundPlayer::openCanberraContext))
{
    prepare();
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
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

void CanberraSoundPlayer::prepare()
{
    if (m_context || m_opening.valid())
        return;
    m_opening = std::async(std::launch::async, m_opener);
}

void *CanberraSoundPlayer::context()
{
    if (!m_context && m_opening.valid())
        m_context = m_opening.get();
    return m_context;
}

void CanberraSoundPlayer::closeContext()
{
    if (m_context)
        ca_context_destroy(static_cast<ca_context *>(m_context));
    m_context = nullptr;
}

SoundPlayer::Outcome CanberraSoundPlayer::play(const QString &name)
{
    const auto file = locate(name);
    if (!file)
        return Outcome::notFound;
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
    const int result = ca_context_play_full(static_cast<ca_context *>(m_context), m_nextID++, props, nullptr, nullptr);
    ca_proplist_destroy(props);
    if (result == CA_SUCCESS)
        return Outcome::playing;
    // A sound server that went away is connected afresh, ahead of the next play.
    if (result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE) {
        closeContext();
        prepare();
    }
    return Outcome::failed;
}
