#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace QuorvantaTest {

// A loopback HTTP server on 127.0.0.1 with a port chosen by the system. Tests
// script answers per method and path and read back every request it received.
// Handlers run on the server's own threads.
class FakeHttpServer {
public:
    struct Request {
        QString method;
        QString path;
        QString query; // the raw query string, without "?"
        QMultiMap<QString, QString> params; // decoded query (and form) parameters
        QMap<QString, QString> headers; // names in lower case
        QByteArray body;

        QString header(const QString &name) const { return headers.value(name.toLower()); }
        QString param(const QString &name) const { return params.value(name); }
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait before answering
        // Takes the request in and never answers, as a server that has stopped
        // running does, until releaseHung() (then answers as scripted) or stop().
        bool hang = false;
        // Sends the status line and headers, then closes the connection before any of the body.
        bool dropConnection = false;
        // When set, the body is sent chunked instead: each call fills the next
        // chunk and returns true, or returns false at the end. Runs on the
        // server's thread; ends early when the client goes away.
        std::function<bool(QByteArray &chunk)> stream;
        // With a stream: the body's length, sent as Content-Length instead of
        // chunking (as a file server answers); the stream must give exactly it.
        qint64 streamLength = -1;

        static Response json(const QByteArray &body, int status = 200) { return Response{status, body}; }
        static Response text(const QByteArray &body, int status = 200) { return Response{status, body, "text/plain"}; }
        // No answer at all while the server hangs; this one after a release.
        static Response hung()
        {
            Response response{200, "{}"};
            response.hang = true;
            return response;
        }
        // An answer whose connection is closed after the headers.
        static Response dropped(int status = 200)
        {
            Response response{status, "{}"};
            response.dropConnection = true;
            return response;
        }
    };

    using Handler = std::function<Response(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    QUrl url(const QString &pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }

    // A path ending in "*" matches every path with that prefix. Later scripts of
    // the same method and path replace earlier ones. Method "*" matches any method.
    void on(const QString &method, const QString &path, Response response);
    // Answers in turn; the last one repeats.
    void onSequence(const QString &method, const QString &path, QList<Response> responses);
    void onHandler(const QString &method, const QString &path, Handler handler);
    // Answer for requests no script matches (404 "Not found" by default).
    void setFallback(Handler handler);

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    int count(const QString &path) const { return static_cast<int>(requests(path).size()); }
    void clearRequests();

    // Lets every hanging request go on to its answer.
    void releaseHung();
    // How many requests hang now.
    int hangingCount() const;

    // Stops the server (hanging requests end without an answer); later requests are refused.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace QuorvantaTest
