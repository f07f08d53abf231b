#include "Services/Places/Nominatim.h"
#include "Support/ServiceEndpoints.h"

#include "Support/AppInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

struct Nominatim::State {
    QString base;
    std::shared_ptr<Async::Clock> clock;
    QDateTime nextAllowed; // invalid: no request yet
};

namespace {

// A decimal number as the service writes coordinates: sign, digits, point, exponent; nothing else.
std::optional<double> decimal(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString acceptLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    const QString first = languages.isEmpty() ? QString() : languages.first();
    if (first.isEmpty() || first == QLatin1String("C"))
        return QStringLiteral("en");
    return first;
}

} // namespace

Nominatim::Nominatim(QString base, std::shared_ptr<Async::Clock> clock) : m_state(std::make_shared<State>())
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    m_state->base = std::move(base);
    m_state->clock = std::move(clock);
}

std::shared_ptr<Nominatim> Nominatim::shared()
{
    static const auto instance =
        std::make_shared<Nominatim>(ServiceEndpoints::resolve(ServiceEndpoints::Service::geocoding, defaultBase));
    return instance;
}

QDateTime Nominatim::nextAllowed() const { return m_state->nextAllowed; }

QCoro::Task<std::optional<Coordinate>> Nominatim::search(QString text, Async::CancelToken token)
{
    return searchIn(m_state, std::move(text), std::move(token));
}

QCoro::Task<std::optional<Coordinate>> Nominatim::searchIn(std::shared_ptr<State> state, QString text,
                                                           Async::CancelToken token)
{
    // Reserve this request's slot before waiting: later callers line up behind it.
    const QDateTime now = state->clock->now();
    const QDateTime slot = state->nextAllowed.isValid() && state->nextAllowed > now ? state->nextAllowed : now;
    state->nextAllowed = slot.addMSecs(spacing.count());

    // Wait until the slot, however the sleep ends: a sleep cut short by
    // cancellation ends the search without a request, and a timer that fires
    // early is waited out.
    for (;;) {
        if (token.isCancelled())
            co_return std::nullopt;
        const qint64 remaining = state->clock->now().msecsTo(slot);
        if (remaining <= 0)
            break;
        try {
            co_await state->clock->sleep(std::chrono::milliseconds(remaining), token);
        } catch (...) {
            co_return std::nullopt;
        }
    }

    const HTTP::Request outgoing = request(state->base, text);
    const Async::Context context(token);
    HTTP::Data answer;
    try {
        answer = co_await HTTP::data(outgoing, true, context);
    } catch (...) {
        // Logged by the HTTP layer; a failed search finds nothing.
        co_return std::nullopt;
    }
    // The status is not looked at: an error page is not a JSON array of hits.
    co_return decode(answer.body);
}

HTTP::Request Nominatim::request(const QString &base, const QString &text)
{
    const HTTP::Pairs pairs{{QStringLiteral("format"), QStringLiteral("jsonv2")},
                            {QStringLiteral("limit"), QStringLiteral("1")},
                            {QStringLiteral("q"), text}};
    HTTP::Request outgoing = HTTP::Request::get(HTTP::url(base + QStringLiteral("/search"), pairs));
    outgoing.setHeader("User-Agent", userAgent().toUtf8());
    outgoing.setHeader("Accept-Language", acceptLanguage().toUtf8());
    outgoing.timeoutSeconds = timeoutSeconds;
    outgoing.maxBytes = maxAnswerBytes;
    return outgoing;
}

QString Nominatim::userAgent()
{
    return QStringLiteral("Quorvanta/") + AppInfo::version() + QStringLiteral(" (Linux menu bar calendar)");
}

std::optional<Coordinate> Nominatim::decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray hits = document.array();
    if (hits.isEmpty())
        return std::nullopt;
    // Every hit must carry both members as text, as the reply's shape promises.
    for (const QJsonValue &hit : hits) {
        const QJsonObject object = hit.toObject();
        if (!hit.isObject() || !object.value(QLatin1String("lat")).isString() ||
            !object.value(QLatin1String("lon")).isString())
            return std::nullopt;
    }
    const QJsonObject first = hits.first().toObject();
    const auto latitude = decimal(first.value(QLatin1String("lat")).toString());
    const auto longitude = decimal(first.value(QLatin1String("lon")).toString());
    if (!latitude || !longitude)
        return std::nullopt;
    const Coordinate coordinate{*latitude, *longitude};
    if (!coordinate.isValid())
        return std::nullopt;
    return coordinate;
}
