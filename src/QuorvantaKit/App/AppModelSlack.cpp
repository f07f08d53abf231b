#include "App/AppModel.h"

#include "Auth/AuthError.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QJsonDocument>

// The Slack connection: sign-in, the stored token and identity, disconnect,
// and the reports of a token that Slack rejected.

namespace {

void logSlack(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, category, event, message, fields);
}

// The log fields of a failure, with "offline" when the network was down.
Log::Fields failureFields(const std::exception_ptr &error, bool noNetwork)
{
    Log::Fields fields = Log::withError({}, error);
    if (noNetwork)
        fields.insert(QStringLiteral("offline"), true);
    return fields;
}

} // namespace

// ---- Token reports ----

void AppModel::slackTokenInvalid(const std::optional<QString> &code, const QString &tokenRef)
{
    // A late answer to a call made with a token that is no longer the stored
    // one (the user reconnected or disconnected since) says nothing about it.
    if (!m_slackAccount || m_slackNeedsReconnect || m_slackTokenRef != tokenRef)
        return;
    setSlackNeedsReconnect(true);
    Log::Fields fields;
    if (code)
        fields.insert(QStringLiteral("slack.code"), *code);
    logSlack(Log::Level::warning, Log::Category::auth, QStringLiteral("slack.token_invalid"), fields);
}

// ---- Sign-in ----

void AppModel::signInWithSlack()
{
    if (m_isSlackSigningIn)
        return;
    setIsSlackSigningIn(true);
    setSlackError(std::nullopt);
    Async::startVoid(signInWithSlackIn(QPointer<AppModel>(this), m_deps.slack));
}

QCoro::Task<void> AppModel::signInWithSlackIn(QPointer<AppModel> self, std::shared_ptr<SlackConnecting> slack)
{
    QString token;
    std::exception_ptr error;
    try {
        auto signingIn = slack->signIn();
        token = co_await std::move(signingIn);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    if (!error) {
        auto storing = self->storeSlackToken(std::move(token));
        const std::optional<QString> failure = co_await std::move(storing);
        if (!self)
            co_return;
        if (failure)
            self->setSlackError(failure);
        else if (self->m_slackAccount)
            logSlack(Log::Level::notice, Log::Category::auth, QStringLiteral("slack.signed_in"));
    } else if (AuthError::is(error, AuthError::Kind::cancelled)) {
        logSlack(Log::Level::info, Log::Category::auth, QStringLiteral("slack.sign_in_cancelled"));
    } else {
        const bool noNetwork = Log::isNoNetwork(error);
        const QString text = Log::message(error);
        logSlack(noNetwork ? Log::Level::warning : Log::Level::error, Log::Category::auth,
            QStringLiteral("slack.sign_in_failed"), failureFields(error, noNetwork), text);
        self->setSlackError(text);
    }
    self->setIsSlackSigningIn(false);
}

void AppModel::cancelSlackSignIn()
{
    m_deps.slack->cancelSignIn();
}

QCoro::Task<std::optional<QString>> AppModel::storeSlackToken(QString token)
{
    return storeSlackTokenIn(QPointer<AppModel>(this), std::move(token));
}

QCoro::Task<std::optional<QString>> AppModel::storeSlackTokenIn(QPointer<AppModel> self, QString token)
{
    const SlackService service = self->m_deps.slack->service(token);
    const Keychain keychain = *self->m_deps.keychain;
    // Every record of the connection is written only while no disconnect
    // (nor another connection) came since this one began: a disconnect during
    // any wait below has the last word.
    quint64 generation = self->m_slackTokenGeneration;
    const auto overtaken = [&self, &generation] { return !self || self->m_slackTokenGeneration != generation; };
    SlackService::Owner owner;
    std::exception_ptr error;
    try {
        auto checking = service.authTest();
        owner = co_await std::move(checking);
        if (overtaken())
            co_return std::nullopt;
        // From here on a removal still in progress must leave the new token alone.
        generation = ++self->m_slackTokenGeneration;
        const std::optional<QByteArray> bytes = token.toUtf8();
        const QString key = slackTokenKey;
        co_await keychain.write(bytes, key);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (error && !overtaken()) {
        const bool noNetwork = Log::isNoNetwork(error);
        const QString text = Log::message(error);
        logSlack(noNetwork ? Log::Level::warning : Log::Level::error, Log::Category::slack, QStringLiteral("identity.failed"),
            failureFields(error, noNetwork), text);
        co_return text;
    }
    // Disconnected while the token was written: the disconnect, queued after
    // this write, removes it; nothing of the connection is recorded.
    if (overtaken())
        co_return std::nullopt;

    self->m_slackTokenRef = Log::ref(token);
    // Names found in one workspace never show up in another's messages.
    SlackService::clearNameCache();
    const QString label = owner.user.isEmpty() ? owner.team : owner.team + QStringLiteral(" · ") + owner.user;
    self->m_deps.defaults->set(slackAccountLabelKey, label);
    self->setSlackState(label, self->m_slackInfo);

    auto reading = service.profile();
    const SlackService::Profile profile = co_await std::move(reading);
    // Disconnected while the profile was read: the label and state it
    // removed stay removed.
    if (overtaken())
        co_return std::nullopt;

    const SlackAccountInfo info{profile.name.value_or(owner.user), owner.team, profile.photoURL};
    const QByteArray json = QJsonDocument(info.toJSON()).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        self->m_deps.defaults->remove(slackAccountInfoKey);
    else
        self->m_deps.defaults->set(slackAccountInfoKey, json);
    self->setSlackState(label, info);
    self->setSlackNeedsReconnect(false);
    co_return std::nullopt;
}

// ---- Disconnect ----

void AppModel::disconnectSlack()
{
    logSlack(Log::Level::notice, Log::Category::auth, QStringLiteral("slack.signed_out"),
        {{QStringLiteral("needed_reconnect"), m_slackNeedsReconnect}});
    setSlackNeedsReconnect(false);
    // The keyring is read and written on its worker; the local state goes now.
    const quint64 generation = ++m_slackTokenGeneration;
    m_slackTokenRef.reset();
    Async::startVoid(forgetSlackToken(QPointer<AppModel>(this), *m_deps.keychain, m_deps.slack, generation));
    m_deps.defaults->remove(slackAccountLabelKey);
    m_deps.defaults->remove(slackAccountInfoKey);
    SlackService::clearNameCache();
    setSlackState(std::nullopt, std::nullopt);
    setSlackError(std::nullopt);
}

QCoro::Task<void> AppModel::forgetSlackToken(QPointer<AppModel> self, Keychain keychain,
                                             std::shared_ptr<SlackConnecting> slack, quint64 generation)
{
    const QString key = slackTokenKey;
    auto reading = keychain.readString(key);
    const std::optional<QString> token = co_await std::move(reading);
    // A new connection stored meanwhile keeps its token.
    if (self && self->m_slackTokenGeneration != generation)
        co_return;
    if (token && !token->isEmpty())
        Async::startVoid(revokeQuietly(slack->service(*token)));
    try {
        const std::optional<QByteArray> none;
        co_await keychain.write(none, key);
    } catch (const KeychainError &) {
        // Logged by the keyring layer.
    }
}

QCoro::Task<void> AppModel::revokeQuietly(SlackService service)
{
    try {
        auto revoking = service.revoke();
        co_await std::move(revoking);
    } catch (...) {
        // The token is forgotten here whatever Slack says.
    }
}

// ---- Setters ----

void AppModel::setSlackError(const std::optional<QString> &value)
{
    if (m_slackError == value)
        return;
    m_slackError = value;
    emit slackErrorChanged();
}

void AppModel::setIsSlackSigningIn(bool value)
{
    if (m_isSlackSigningIn == value)
        return;
    m_isSlackSigningIn = value;
    emit isSlackSigningInChanged();
}

void AppModel::setSlackNeedsReconnect(bool value)
{
    if (m_slackNeedsReconnect == value)
        return;
    m_slackNeedsReconnect = value;
    emit slackNeedsReconnectChanged();
}
