#include "testkit/FakeReportServer.h"

#include <QJsonDocument>

namespace QuorvantaTest {

FakeReportServer::FakeReportServer() { answer({200}); }

QString FakeReportServer::dsn(const QString &key) const
{
    return QStringLiteral("http://%1@127.0.0.1:%2%3").arg(key).arg(port()).arg(storePath);
}

void FakeReportServer::answer(QList<int> statuses)
{
    QList<Response> responses;
    for (int status : statuses)
        responses.push_back(Response::json(status >= 200 && status <= 299 ? "{\"id\":\"ok\"}" : "{\"error\":\"no\"}", status));
    onSequence(QStringLiteral("POST"), storePath, responses);
}

QList<QJsonObject> FakeReportServer::reports() const
{
    QList<QJsonObject> out;
    for (const auto &request : requests(storePath))
        out.push_back(QJsonDocument::fromJson(request.body).object());
    return out;
}

QList<QJsonObject> FakeReportServer::events() const
{
    QList<QJsonObject> out;
    for (const auto &report : reports())
        if (report.value(QStringLiteral("type")).toString() == QLatin1String("event"))
            out.push_back(report);
    return out;
}

QList<QJsonObject> FakeReportServer::feedback() const
{
    QList<QJsonObject> out;
    for (const auto &report : reports())
        if (report.value(QStringLiteral("type")).toString() == QLatin1String("feedback"))
            out.push_back(report);
    return out;
}

QStringList FakeReportServer::eventMessages() const
{
    QStringList out;
    for (const auto &event : events())
        out.push_back(event.value(QStringLiteral("message")).toString());
    return out;
}

} // namespace QuorvantaTest
