#include "Distribution/UpdateEngine.h"

#include "Distribution/UpdateError.h"
#include "Distribution/UpdateSignature.h"
#include "Support/HTTP.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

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
    co_return feed.newestAfter(config.currentBuild);
}

void UpdateEngine::verify(const QByteArray &archive, const UpdateFeed::Item &item, const QByteArray &publicKey)
{
    if (archive.size() > item.size)
        throw UpdateError(UpdateError::Kind::tooLarge);
    if (archive.size() < item.size)
        throw UpdateError(UpdateError::Kind::truncated);
    if (!UpdateSignature::verify(archive, item.signature, publicKey))
        throw UpdateError(UpdateError::Kind::badSignature);
}

QCoro::Task<void> UpdateEngine::prepare(UpdateFeed::Item item, Async::Context context)
{
    const Config config = m_config;
    HTTP::Session *http = &session();
    if (!UpdateFeed::isSecure(item.url, config.allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, item.url.scheme() + QStringLiteral("://") + item.url.host());
    m_prepared = false;

    HTTP::Request request = HTTP::Request::get(item.url);
    // The declared size is the limit: a longer body is not read on.
    request.maxBytes = item.size;
    // The exact bytes that were signed, never decoded on the way.
    request.setHeader("Accept-Encoding", "identity");
    request.timeoutSeconds = 60;
    // A large archive on a slow line takes longer than an API answer.
    request.resourceTimeoutSeconds = 30 * 60;

    HTTP::Data answer;
    try {
        answer = co_await http->data(std::move(request), false, context);
    } catch (const URLError &error) {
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

    verify(answer.body, item, config.publicKey);
    m_installer.stage(answer.body);
    m_prepared = true;
}

bool UpdateEngine::isPrepared() const
{
    return m_prepared && UpdateInstaller::isBundle(m_installer.stagedPath());
}

void UpdateEngine::install(const AppMover::Relaunch &relaunch)
{
    if (!isPrepared())
        throw UpdateError(UpdateError::Kind::notABundle);
    const QString program = m_installer.swap(m_config.discard ? m_config.discard : AppMover::toTrash());
    m_prepared = false;
    QString reason;
    if (relaunch.start(AppMover::relaunchProgram(), AppMover::relaunchArguments(program), &reason)) {
        relaunch.quit();
        return;
    }
    // The new bundle is in place; it starts the next time the user opens the app.
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("updater.relaunch_failed"), reason);
}

void UpdateEngine::cleanLeftovers()
{
    m_installer.cleanLeftovers();
}
