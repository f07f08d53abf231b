#pragma once

// The client of the public OpenStreetMap Nominatim search endpoint: a text to
// the coordinate of its first hit.
//
// The service's usage policy allows about one request a second, from an
// application that names itself: requests leave at least 1.1 seconds apart
// over the whole process (the slot is reserved before waiting, so callers that
// arrive meanwhile line up behind it in arrival order), and each carries the
// product's User-Agent. A search that is cancelled while it waits for its slot
// sends nothing; its slot stays taken, so the spacing holds for every request
// that is sent.
//
// A main-thread service; time comes from the injected clock.

#include "Platform/Coordinate.h"
#include "Support/Async.h"
#include "Support/HTTP.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class Nominatim {
public:
    // base: the service's root address ("https://nominatim.openstreetmap.org"; tests: a loopback fake).
    explicit Nominatim(QString base = defaultBase, std::shared_ptr<Async::Clock> clock = Async::Clock::system());
    Nominatim(const Nominatim &) = delete;
    Nominatim &operator=(const Nominatim &) = delete;

    // The process-wide client of the public service.
    static std::shared_ptr<Nominatim> shared();

    // The first hit's coordinate; none when nothing was found, the answer was
    // unusable, the transfer failed or the search was cancelled. Never throws.
    QCoro::Task<std::optional<Coordinate>> search(QString text, Async::CancelToken token = {});

    // The earliest time the next request may leave (invalid before the first).
    QDateTime nextAllowed() const;

    // The search request for a text: GET base/search?format=jsonv2&limit=1&q=<text>,
    // every query value percent-encoded in full; answers over maxAnswerBytes are refused.
    static HTTP::Request request(const QString &base, const QString &text);
    // "Quorvanta/<version> (Linux menu bar calendar)"
    static QString userAgent();
    // Reads an answer body: a JSON array of hits, each with text members "lat"
    // and "lon"; the first hit's coordinate when both are decimal numbers of a
    // valid position. Anything else gives none.
    static std::optional<Coordinate> decode(const QByteArray &body);

    static inline const QString defaultBase = QStringLiteral("https://nominatim.openstreetmap.org");
    static constexpr std::chrono::milliseconds spacing{1100};
    static constexpr int timeoutSeconds = 5;
    // The largest answer read: one hit takes under 2 KB, and a longer answer
    // would only cost time to read on the main thread.
    static constexpr qint64 maxAnswerBytes = 256 * 1024;

private:
    struct State;
    static QCoro::Task<std::optional<Coordinate>> searchIn(std::shared_ptr<State> state, QString text,
                                                           Async::CancelToken token);
    std::shared_ptr<State> m_state;
};
