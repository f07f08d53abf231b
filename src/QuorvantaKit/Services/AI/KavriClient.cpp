#include "Services/AI/KavriClient.h"

#include "Services/AI/ManagedAI.h"
#include "Support/AppSettings.h"
#include "Support/HTTP.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"
#include "Support/OAuthConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// One JSON value as compact text (strings escaped, numbers in JSON form).
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A reasoning block, across lines, each ending at the nearest closing tag.
const QRegularExpression &thinkBlock()
{
    static const QRegularExpression pattern(QStringLiteral("(?s)<think>.*?</think>"));
    return pattern;
}

// A heading or bullet marker at the start of any line, with the white space
// around it. Line starts and white space follow Unicode, as answers may use
// any line separator.
const QRegularExpression &lineMarker()
{
    static const QRegularExpression pattern(QStringLiteral("(*ANY)(?m)^\\s*(#+|[-*\u2022])\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Line feeds with the white space around them.
const QRegularExpression &lineBreaks()
{
    static const QRegularExpression pattern(QStringLiteral("\\s*\\n+\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString withoutThinking(QString text) { return text.remove(thinkBlock()); }

} // namespace

KavriClient::KavriClient(QString apiKey, QString model, QUrl baseURL, TokenProvider tokenProvider,
                         UnauthorizedHandler onUnauthorized)
    : m_apiKey(std::move(apiKey)), m_model(std::move(model)), m_baseURL(std::move(baseURL)),
      m_tokenProvider(std::move(tokenProvider)), m_onUnauthorized(std::move(onUnauthorized))
{
}

std::optional<KavriClient> KavriClient::fromSettings(const UserDefaults &store)
{
    const std::optional<QUrl> server = OAuthConfig::aiProxyURL(store);
    if (!server)
        return std::nullopt;
    return withSession(*server, chosenModel(store), ManagedAI::shared());
}

KavriClient KavriClient::withSession(const QUrl &server, QString model, ManagedAI &session)
{
    ManagedAI *holder = &session;
    TokenProvider tokens = [holder](Async::Context context) { return holder->bearer(std::move(context)); };
    UnauthorizedHandler refused = [holder](const QString &token) { holder->refused(token); };
    return KavriClient(QString(), std::move(model), ManagedAI::endpoint(server, QStringLiteral("v1")), std::move(tokens),
                       std::move(refused));
}

QString KavriClient::chosenModel(const UserDefaults &store)
{
    // A stored id that is not offered never reaches the server.
    const QString stored = AppSettings::kavriModel(store);
    for (const auto &model : AppSettings::kavriModels())
        if (model.id == stored)
            return model.id;
    return AppSettings::defaultKavriModel;
}

// --- Requests ---

QCoro::Task<QString> KavriClient::complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                           Async::Context context) const
{
    return completeIn(*this, std::move(system), std::move(user), maxTokens, temperature, raw, std::move(context));
}

QCoro::Task<QString> KavriClient::completeIn(KavriClient self, QString system, QString user, int maxTokens,
                                             double temperature, bool raw, Async::Context context)
{
    const QString first = co_await token(self, context);
    try {
        co_return co_await sendWith(self, first, system, user, maxTokens, temperature, raw, context);
    } catch (const KavriError &error) {
        // Only a session token can be renewed; a fixed key refused stays refused.
        if (error.kind() != KavriError::Kind::http || error.status() != 401 || !self.m_tokenProvider)
            throw;
    }
    context.log(Log::Level::notice, Log::Category::kavri, QStringLiteral("auth.retry"));
    // The session drops the refused token only if it still holds it: a caller
    // refused at the same time may already have started the new session.
    if (self.m_onUnauthorized)
        self.m_onUnauthorized(first);
    co_return co_await send(self, system, user, maxTokens, temperature, raw, context);
}

QCoro::Task<QString> KavriClient::send(KavriClient self, QString system, QString user, int maxTokens,
                                       double temperature, bool raw, Async::Context context)
{
    const QString bearer = co_await token(self, context);
    co_return co_await sendWith(self, bearer, system, user, maxTokens, temperature, raw, context);
}

QCoro::Task<QString> KavriClient::token(KavriClient self, Async::Context context)
{
    if (!self.m_tokenProvider)
        co_return self.m_apiKey;
    co_return co_await self.m_tokenProvider(context);
}

QCoro::Task<QString> KavriClient::sendWith(KavriClient self, QString token, QString system, QString user, int maxTokens,
                                           double temperature, bool raw, Async::Context context)
{
    HTTP::Request request;
    request.method = QStringLiteral("POST");
    request.url = ManagedAI::endpoint(self.m_baseURL, QStringLiteral("chat/completions"));
    request.timeoutSeconds = timeoutSeconds;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    // A new id for every attempt; the HTTP layer logs it with the request.
    const std::optional<QString> op = context.op ? context.op : Log::op();
    request.setHeader("X-Request-ID", requestID(op).toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = requestBody(self.m_model, system, user, temperature, maxTokens);

    const HTTP::Data answer = co_await HTTP::data(std::move(request), false, context);
    const int status = answer.response.status;
    if (status < 200 || status > 299)
        throw errorFor(status, answer.body);
    co_return answerText(answer.body, raw);
}

// --- Wire ---

QByteArray KavriClient::requestBody(const QString &model, const QString &system, const QString &user,
                                    double temperature, int maxTokens)
{
    QByteArray body;
    body += "{\"model\":" + jsonText(model);
    body += ",\"messages\":[{\"role\":\"system\",\"content\":" + jsonText(system) + "},";
    body += "{\"role\":\"user\",\"content\":" + jsonText(user) + "}]";
    body += ",\"temperature\":" + jsonText(temperature);
    body += ",\"stream\":false";
    body += ",\"max_tokens\":" + jsonText(static_cast<qint64>(maxTokens));
    body += '}';
    return body;
}

QString KavriClient::answerText(const QByteArray &body, bool raw)
{
    const JSONReader json = JSONReader::parse(body);
    std::optional<QString> content;
    bool first = true;
    // Every choice must be readable; only the first one's text counts.
    for (const JSONReader &choice : json.array(QStringLiteral("choices"))) {
        const std::optional<QString> text = choice.at(QStringLiteral("message")).optionalString(QStringLiteral("content"));
        if (first)
            content = text;
        first = false;
    }
    const QString answer = content.value_or(QString());
    const QString shaped = raw ? withoutThinking(answer).trimmed() : clean(answer);
    if (shaped.isEmpty())
        throw KavriError::emptyResponse();
    return shaped;
}

KavriError KavriClient::errorFor(qint64 status, const QByteArray &body)
{
    // The envelope's message even when empty; otherwise the start of the body.
    if (const std::optional<QString> message = ManagedAI::envelopeMessage(body))
        return KavriError::http(status, *message);
    return KavriError::http(status, QString::fromUtf8(body.left(300)));
}

QString KavriClient::requestID(const std::optional<QString> &op)
{
    const QString random = QString::number(QRandomGenerator::global()->generate(), 36);
    return op ? *op + QLatin1Char('.') + random : random;
}

QString KavriClient::clean(const QString &text)
{
    QString out = withoutThinking(text);
    out.remove(QStringLiteral("**"));
    out.remove(lineMarker());
    out.replace(lineBreaks(), QStringLiteral(" "));
    return out.trimmed();
}
