/*
 * Reads and writes daily briefs as one JSON object keyed by day, and selects those close to a
 * given instant. decode() also accepts a single brief and returns it as a map of one entry, so
 * callers see one shape; encode() writes the map form.
 */
#include "App/StoredBriefs.h"

#include "Support/DayKey.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace StoredBriefs {

QMap<QString, DailyBrief> decode(const QByteArray &data)
{
    // Kept outside the try, so an error from parsing leaves at once and the older form is not
    // attempted.
    const JSONReader root = JSONReader::parse(data);
    const QJsonObject object = root.toObject();
    try {
        QMap<QString, DailyBrief> briefs;
        // One entry that throws a DecodingError abandons the whole map; the entries read before it
        // are not returned.
        for (auto it = object.begin(); it != object.end(); ++it)
            briefs.insert(it.key(), DailyBrief::fromJSON(root.at(it.key())));
        return briefs;
    } catch (const DecodingError &) {
        // The older form: one brief, filed under its own day. When that does
        // not read either, the map form's reason is the one worth reporting.
        const std::exception_ptr mapFailure = std::current_exception();
        // The map's failure is captured before this try because in the inner handler the current
        // exception is the second one.
        try {
            const DailyBrief brief = DailyBrief::fromJSON(root);
            return {{brief.day, brief}};
        } catch (const DecodingError &) {
            std::rethrow_exception(mapFailure);
        }
    }
}

QByteArray encode(const QMap<QString, DailyBrief> &briefs)
{
    QJsonObject object;
    for (auto it = briefs.begin(); it != briefs.end(); ++it)
        object.insert(it.key(), it.value().toJSON());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool inWindow(const QString &dayKey, const QDateTime &now, const QTimeZone &zone)
{
    constexpr qint64 day = 24 * 3600;
    // Both edge days are inside. The keys are compared as text, which needs a key format whose
    // text order is also date order.
    return dayKey >= DayKey::of(now.addSecs(-daysBack * day), zone) &&
           dayKey <= DayKey::of(now.addSecs(daysAhead * day), zone);
}

QMap<QString, DailyBrief> window(const QMap<QString, DailyBrief> &briefs, const QDateTime &now, const QTimeZone &zone)
{
    QMap<QString, DailyBrief> kept;
    for (auto it = briefs.begin(); it != briefs.end(); ++it)
        if (inWindow(it.key(), now, zone))
            kept.insert(it.key(), it.value());
    return kept;
}

} // namespace StoredBriefs
