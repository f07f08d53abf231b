#pragma once

#include "testkit/FakeHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace QuorvantaTest {

// The crash and error report endpoint: takes reports as JSON posted to one
// path, accepting them with 200 unless a test scripts other answers.
class FakeReportServer : public FakeHttpServer {
public:
    inline static const QString storePath = QStringLiteral("/api/1/store");

    FakeReportServer();

    // The endpoint value a build would carry: "http://<key>@127.0.0.1:<port>/api/1/store".
    QString dsn(const QString &key = QStringLiteral("testkey")) const;

    // Every status in turn for the following reports; the last repeats.
    void answer(QList<int> statuses);

    // The JSON bodies of all reports received, in order (also those refused).
    QList<QJsonObject> reports() const;
    QList<QJsonObject> events() const; // "type": "event"
    QList<QJsonObject> feedback() const; // "type": "feedback"
    // The messages of the events received.
    QStringList eventMessages() const;
};

} // namespace QuorvantaTest
