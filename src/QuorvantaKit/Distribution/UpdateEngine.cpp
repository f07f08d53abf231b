#include "Distribution/UpdateEngine.h"

#include "Distribution/UpdateError.h"
#include "Distribution/UpdateSignature.h"
#include "Support/FileError.h"
#include "Support/HTTP.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <QFile>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The archive as it arrives: written to an owner-only file and hashed on the
// way, never held whole in memory. The file goes with the object.
class ArchiveDownload {
public:
    ArchiveDownload(QString path, qint64 size) : m_path(std::move(path)), m_size(size)
    {
        const QByteArray native = QFile::encodeName(m_path);
        ::unlink(native.constData());
        m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::fchmod(m_fd, 0600) != 0)
            throw FileError(errno ? errno : EIO);
    }
    ~ArchiveDownload() { discard(); }
    ArchiveDownload(const ArchiveDownload &) = delete;
    ArchiveDownload &operator=(const ArchiveDownload &) = delete;

    // The body's sink: false (with the reason kept) stops the download.
    bool write(const char *data, qint64 size)
    {
        m_received += size;
        if (m_received > m_size) {
            m_failure = std::make_exception_ptr(UpdateError(UpdateError::Kind::tooLarge));
            return false;
        }
        m_hash.add(data, size);
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failure = std::make_exception_ptr(FileError(errno ? errno : EIO));
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    std::exception_ptr failure() const { return m_failure; }

    // The whole archive arrived: its size and hash are the signed ones.
    void finish(const UpdateFeed::Item &item)
    {
        if (m_received < item.size)
            throw UpdateError(UpdateError::Kind::truncated);
        if (m_hash.finish() != item.sha256)
            throw UpdateError(UpdateError::Kind::badSignature, QStringLiteral("archive hash"));
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            m_fd = -1;
            throw FileError(errno ? errno : EIO);
        }
        m_fd = -1;
    }

    const QString &path() const { return m_path; }

    // Closes and removes the file; a write after it fails.
    void discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_discarded)
            ::unlink(QFile::encodeName(m_path).constData());
        m_discarded = true;
    }

private:
    QString m_path;
    bool m_discarded = false;
    qint64 m_size;
    qint64 m_received = 0;
    int m_fd = -1;
    UpdateSignature::Hash m_hash;
    std::exception_ptr m_failure;
};

// Removes the downloaded archive when preparing ends, however it ends: the
// HTTP layer may hold the body's sink, and with it the download, a little
// longer, and no file may be left beside the bundle once an update failed.
struct DiscardedAtEnd {
    std::shared_ptr<ArchiveDownload> download;
    ~DiscardedAtEnd() { download->discard(); }
};

std::exception_ptr stageIn(UpdateInstaller installer, QString archive)
{
    try {
        installer.stage(archive);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The staged program must start on this system and name the signed version
// and build; anything else is no update.
QCoro::Task<void> checkStarts(QString program, QString expected, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--version")});
    process.start(QIODevice::ReadOnly);
    const bool started = co_await qCoro(process).waitForStarted(timeout);
    if (!started)
        throw UpdateError(UpdateError::Kind::doesNotStart, process.errorString());
    const bool finished = co_await qCoro(process).waitForFinished(timeout);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        throw UpdateError(UpdateError::Kind::doesNotStart, QStringLiteral("no answer to --version"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateError(UpdateError::Kind::doesNotStart,
                          QString::fromUtf8(process.readAllStandardError().left(200)).trimmed());
    const QString answer = QString::fromUtf8(process.readAllStandardOutput().left(200)).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (answer != expected)
        throw UpdateError(UpdateError::Kind::versionMismatch, answer);
}

} // namespace

UpdateEngine::UpdateEngine(Config config) : m_config(std::move(config)), m_installer(m_config.bundlePath) {}

UpdateEngine::~UpdateEngine() = default;

HTTP::Session &UpdateEngine::session() const
{
    return m_config.session ? *m_config.session : HTTP::session();
}

QCoro::Task<std::optional<UpdateFeed::Item>> UpdateEngine::check(Async::Context context)
{
    // Copies: the engine may be dropped while the request runs.
    const Config config = m_config;
    HTTP::Session *http = &session();
    if (!UpdateFeed::isSecure(config.feed, config.allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, config.feed.scheme() + QStringLiteral("://") + config.feed.host());

    HTTP::Request request = HTTP::Request::get(config.feed);
    request.maxBytes = UpdateFeed::maxFeedBytes;
    request.setHeader("Accept", "application/json");
    const HTTP::Data answer = co_await http->data(std::move(request), false, context);
    if (answer.response.status < 200 || answer.response.status > 299)
        throw HTTPError::fromBytes(answer.response.status, answer.body);
    // A redirect may not lead away from https either.
    if (!UpdateFeed::isSecure(answer.response.url, config.allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, answer.response.url.scheme());

    UpdateFeed feed;
    try {
        feed = UpdateFeed::parse(answer.body, config.allowLoopbackHttp);
    } catch (const UpdateError &) {
        throw;
    } catch (const Error &error) {
        UpdateError refused(UpdateError::Kind::badFeed);
        refused.setUnderlying(error.clone());
        throw refused;
    }
    // A build that did not start here is never offered again.
    std::erase_if(feed.items, [&](const UpdateFeed::Item &item) {
        return config.refusedBuild > 0 && item.build == config.refusedBuild;
    });
    if (const auto item = feed.newestSignedAfter(config.currentBuild, config.publicKey))
        co_return item;
    // Newer versions, but none whose version, build, size and hash the key signed.
    if (feed.newestAfter(config.currentBuild))
        throw UpdateError(UpdateError::Kind::badSignature);
    co_return std::nullopt;
}

void UpdateEngine::verifyFile(const QString &path, const UpdateFeed::Item &item, const QByteArray &publicKey,
                              const std::function<void()> &piece)
{
    if (!item.isSignedBy(publicKey))
        throw UpdateError(UpdateError::Kind::badSignature);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(ENOENT);
    UpdateSignature::Hash hash;
    qint64 total = 0;
    char buffer[512];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            throw FileError(EIO);
        if (n == 0)
            break;
        total += n;
        if (total > item.size)
            throw UpdateError(UpdateError::Kind::tooLarge);
        hash.add(buffer, n);
        if (piece)
            piece();
    }
    if (total < item.size)
        throw UpdateError(UpdateError::Kind::truncated);
    if (hash.finish() != item.sha256)
        throw UpdateError(UpdateError::Kind::badSignature, QStringLiteral("archive hash"));
}

QCoro::Task<void> UpdateEngine::prepare(UpdateFeed::Item item, Async::Context context)
{
    const Config config = m_config;
    const UpdateInstaller installer = m_installer;
    HTTP::Session *http = &session();
    if (!UpdateFeed::isSecure(item.url, config.allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, item.url.scheme() + QStringLiteral("://") + item.url.host());
    // Never the running build or an older one, whatever a feed says.
    if (item.build <= config.currentBuild)
        throw UpdateError(UpdateError::Kind::notNewer, QString::number(item.build));
    if (!item.isSignedBy(config.publicKey))
        throw UpdateError(UpdateError::Kind::badSignature);
    m_prepared = false;
    installer.checkWritable();
    // The staging is one process's at a time: another session of the same
    // bundle would otherwise replace what this one checked, or take it.
    std::shared_ptr<UpdateInstaller::StagingLock> lock = m_stagingLock ? m_stagingLock : installer.lockStaging();
    if (!lock)
        throw UpdateError(UpdateError::Kind::inUse);
    installer.cleanStaging();

    auto download = std::make_shared<ArchiveDownload>(installer.downloadPath(), item.size);
    const DiscardedAtEnd discardedAtEnd{download};
    HTTP::Request request = HTTP::Request::get(item.url);
    // The declared size is the limit: a longer body is not read on.
    request.maxBytes = item.size;
    // The exact bytes that were signed, never decoded on the way.
    request.setHeader("Accept-Encoding", "identity");
    request.timeoutSeconds = 60;
    // A large archive on a slow line takes longer than an API answer.
    request.resourceTimeoutSeconds = 30 * 60;
    request.sink = [download](const char *data, qint64 size) { return download->write(data, size); };

    HTTP::Data answer;
    try {
        answer = co_await http->data(std::move(request), false, context);
    } catch (const URLError &error) {
        if (error.urlCode() == URLError::cannotWriteToFile && download->failure())
            std::rethrow_exception(download->failure());
        if (error.urlCode() != URLError::dataLengthExceedsMaximum)
            throw;
        UpdateError refused(UpdateError::Kind::tooLarge);
        refused.setUnderlying(error.clone());
        throw refused;
    }
    if (answer.response.status < 200 || answer.response.status > 299)
        throw HTTPError::fromBytes(answer.response.status, QByteArray());
    if (!UpdateFeed::isSecure(answer.response.url, config.allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, answer.response.url.scheme());
    download->finish(item);

    // Unpacking a whole bundle takes a while: off the main thread.
    QFuture<std::exception_ptr> staging = QtConcurrent::run(&stageIn, installer, download->path());
    const std::exception_ptr staged = co_await staging;
    download.reset();
    if (staged)
        std::rethrow_exception(staged);

    const std::optional<UpdateInstaller::Identity> checked = UpdateInstaller::identityOf(installer.stagedPath());
    try {
        co_await checkStarts(AppMover::executablePath(installer.stagedPath()),
                             UpdateInstaller::versionLine(item.version, item.build), config.startTimeout);
        // What answered is what was staged, and what the swap takes.
        if (!checked || UpdateInstaller::identityOf(installer.stagedPath()) != checked)
            throw UpdateError(UpdateError::Kind::notABundle, QStringLiteral("staged bundle replaced"));
    } catch (...) {
        const std::exception_ptr refused = std::current_exception();
        try {
            installer.cleanStaging();
        } catch (...) {
        }
        std::rethrow_exception(refused);
    }
    m_prepared = true;
    m_preparedBuild = item.build;
    m_staged = checked;
    m_stagingLock = lock;
}

bool UpdateEngine::isPrepared() const
{
    return m_prepared && m_stagingLock && UpdateInstaller::isBundle(m_installer.stagedPath());
}

QStringList UpdateEngine::finishArguments(const QString &bundle, qint64 processId, qint64 build)
{
    return {QStringLiteral("--finish-update"), bundle, QString::number(processId), QString::number(build)};
}

void UpdateEngine::install(const AppMover::Relaunch &relaunch)
{
    if (!isPrepared())
        throw UpdateError(UpdateError::Kind::notABundle);
    m_installer.swap(m_staged);
    m_prepared = false;
    // Nothing is staged any more: the staging is free for others again.
    m_staged.reset();
    m_stagingLock.reset();
    QString reason;
    // The old program, from its kept copy, starts the new one once this
    // process has ended, and puts the old bundle back if it cannot start.
    const QString keeper = AppMover::executablePath(m_installer.previousPath());
    if (relaunch.start(keeper, finishArguments(m_installer.bundlePath(), ::getpid(), m_preparedBuild), &reason)) {
        relaunch.quit();
        return;
    }
    // The new bundle is in place; it starts the next time the user opens the app.
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("updater.relaunch_failed"), reason);
}

void UpdateEngine::cleanLeftovers()
{
    m_installer.cleanLeftovers(m_config.discard ? m_config.discard : AppMover::toTrash());
}
