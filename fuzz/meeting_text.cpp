// A meeting's free text from the calendar, read as the app reads it: the
// location's place text, its geocoding candidates and map link, the web link
// it holds, and the topic words and mail and Slack searches of the title and
// description. The input is split at its first two zero bytes into the
// location, the title and the description; the first of them is also a
// booked room's name. A crash, a sanitizer report or a hang is a fault.
#include "Models/ContextQuery.h"
#include "Models/LocationLink.h"
#include "Models/Meeting.h"
#include "Services/Places/PlaceQuery.h"
#include "Support/MapProvider.h"
#include "Support/TextCut.h"

#include "FuzzSupport.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

namespace {

bool hasBlank(const QString &text)
{
    for (const QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}

void checkMapURL(const QString &place, MapProvider::Value provider, const char *host)
{
    const auto url = PlaceQuery::mapURL(place, provider);
    if (!url)
        return;
    FUZZ_CHECK(url->scheme() == QLatin1String("https"));
    FUZZ_CHECK(url->host() == QLatin1String(host));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray input = Fuzz::bytes(data, size);
    const QList<QByteArray> fields = input.split('\0');
    const QString location = QString::fromUtf8(fields.value(0));
    const QString title = QString::fromUtf8(fields.value(1));
    const QString description = QString::fromUtf8(fields.value(2));

    Meeting meeting;
    meeting.id = QStringLiteral("primary|fuzz");
    meeting.title = title;
    meeting.start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    meeting.end = meeting.start.addSecs(3600);
    meeting.location = location;
    if (!description.isEmpty())
        meeting.details = description;
    Attendee self;
    self.email = QStringLiteral("me@example.com");
    self.isSelf = true;
    Attendee room;
    room.email = QStringLiteral("room@resource.calendar.google.com");
    room.name = location.section(QLatin1Char(','), 0, 0).trimmed();
    room.isResource = true;
    Attendee guest;
    guest.email = title.left(40) + QStringLiteral("@example.com");
    guest.name = title.left(40);
    meeting.attendees = {self, room, guest};

    // The place text: a shown place is never blank, and its map links are the map sites'.
    if (const auto place = PlaceQuery::mapLocation(meeting)) {
        FUZZ_CHECK(!place->trimmed().isEmpty());
        checkMapURL(*place, MapProvider::naverMap, PlaceQuery::naverMapHost);
        checkMapURL(*place, MapProvider::googleMaps, PlaceQuery::googleMapsHost);
    }
    const QStringList candidates = PlaceQuery::candidates(location);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        FUZZ_CHECK(!candidates.at(i).isEmpty());
        FUZZ_CHECK(candidates.indexOf(candidates.at(i)) == i);
    }
    if (const auto street = PlaceQuery::streetAddress(location))
        FUZZ_CHECK(TextCut::characterCount(*street) >= 6);
    (void)PlaceQuery::fallback(location);

    // The location's web link is an http(s) link.
    if (const auto link = LocationLink::from(meeting.location, meeting.joinURL)) {
        const QString scheme = link->url.scheme().toLower();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }

    // Topic words: at most the limit, each a word of at least two characters.
    const int limit = size > 0 ? data[0] % 9 : 4;
    const QStringList words = ContextQuery::keywords(title, limit);
    FUZZ_CHECK(words.size() <= limit);
    for (const QString &word : words) {
        FUZZ_CHECK(word.size() >= 2);
        FUZZ_CHECK(!hasBlank(word));
    }
    const QSet<QString> excluding{QStringLiteral("fuzz")};
    for (const QString &word : ContextQuery::topicKeywords(meeting, excluding))
        FUZZ_CHECK(!excluding.contains(word.toLower()));
    (void)ContextQuery::isPeopleTitle(meeting, excluding);
    FUZZ_CHECK(ContextQuery::gmailQueries(meeting, QStringLiteral("me@example.com"), 90, excluding).size() <= 3);
    (void)ContextQuery::slackQuery(meeting, 90, meeting.start, excluding, QTimeZone::utc());
    return 0;
}
