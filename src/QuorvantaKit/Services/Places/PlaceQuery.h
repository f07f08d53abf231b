#pragma once

// Whether a meeting's location names a physical place, and which text stands
// for it. Calendar locations mix street addresses, floor and room details,
// booked room resources, video-call links and dial-in words in one free text;
// these functions pick out the place text a meeting is shown, linked, paired
// and geocoded by, the texts worth geocoding for it, and the search link of a
// map web site.
//
// Pure text work over fixed patterns. The one piece of state is the memo of
// mapLocation(), guarded by a mutex: the views call it for every meeting they
// draw, travel planning calls it from other threads. Everything here is
// callable from any thread and never fails.

#include "Models/Meeting.h"
#include "Support/MapProvider.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace PlaceQuery {

// One memoised result of mapLocation(); "no place" is memoised too.
class Box {
public:
    explicit Box(std::optional<QString> value) : value(std::move(value)) {}
    const std::optional<QString> value;
};

// The memo of mapLocation(): key text to result, read and written under its lock.
class Memo {
public:
    // The box stored under the key, if any.
    std::shared_ptr<const Box> value(const QString &key) const;
    // Stores the result; a memo holding more than `limit` entries is emptied first.
    void store(const QString &key, std::optional<QString> result);
    int count() const;

    static constexpr int limit = 1000;

private:
    mutable QMutex m_lock;
    QHash<QString, std::shared_ptr<const Box>> m_storage;
};

// How much of a text the patterns read, in UTF-16 units: far more than any
// real place text takes, while a location pasted full of other text costs no
// more than this.
inline constexpr qsizetype maxTextUnits = 2000;
// The text's first maxTextUnits units (never half of a surrogate pair).
QString bounded(const QString &text);

// The meeting's place text, read from the first maxTextUnits units of its
// location; none for an online-only or room-only location.
std::optional<QString> mapLocation(const Meeting &meeting);
// The map site's search link for a place text.
std::optional<QUrl> mapURL(const QString &text, MapProvider::Value provider);
// The first street address found in the bounded text (after room details are blanked).
std::optional<QString> streetAddress(const QString &text);
// The bounded text with floor, room and bracket details blanked and tidied.
QString withoutRoomDetails(const QString &text);
// The texts to geocode, in order: the cleaned text, the street address, the text itself; no duplicates.
QStringList candidates(const QString &text);
// What to show when no candidate resolves: the street address, else the cleaned text, else the text.
QString fallback(const QString &text);

// The process-wide memo of mapLocation() (for tests and diagnostics).
const Memo &memo();

// The hosts of the two map web sites (both over https).
inline constexpr const char *naverMapHost = "map.naver.com";
inline constexpr const char *googleMapsHost = "www.google.com";

} // namespace PlaceQuery
