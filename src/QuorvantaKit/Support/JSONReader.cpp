/*
 * Turns JSON bytes into type-checked values. parse() makes the root reader, at() and optional()
 * step to a member, toArray() steps to the elements, and the conversions test the type before they
 * read, throwing through mismatch() or fail(). Reading changes nothing in a reader: it holds its
 * value and a link to the last key of its path, and child readers share the chain above them. The
 * path becomes a list when path() is called, which the error paths do.
 */
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

JSONReader::JSONReader(QJsonValue value, QStringList path) : m_value(std::move(value))
{
    // Each step makes the chain so far the parent of the new key, so the list "a", "b" ends with
    // m_path at "b" and its parent at "a". An empty list leaves m_path null, which marks the root.
    for (QString &key : path)
        m_path = std::make_shared<const PathKey>(PathKey{std::move(m_path), std::move(key)});
}

JSONReader::JSONReader(QJsonValue value, std::shared_ptr<const PathKey> parent, QString key)
    : m_value(std::move(value)), m_path(std::make_shared<const PathKey>(PathKey{std::move(parent), std::move(key)}))
{
}

// The chain runs from the last key back to the first, so one walk counts the keys and a second
// fills the list from its end. For "a" then "0", depth is 2: "0" goes into slot 1, then "a" into
// slot 0.
QStringList JSONReader::path() const
{
    qsizetype depth = 0;
    for (const PathKey *at = m_path.get(); at; at = at->parent.get())
        ++depth;
    QStringList keys(depth);
    for (const PathKey *at = m_path.get(); at; at = at->parent.get())
        keys[--depth] = at->key;
    return keys;
}

JSONReader JSONReader::parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON: %1").arg(error.errorString()));
    if (doc.isArray())
        return JSONReader(doc.array());
    return JSONReader(doc.object());
}

void JSONReader::fail(DecodingError::Kind kind, const QString &why) const
{
    throw DecodingError(kind, path(), why);
}

// Null and undefined values get their own kind of error, so a caller can tell a null member from
// one of the wrong type.
void JSONReader::mismatch(const char *expected) const
{
    if (isNull())
        fail(DecodingError::Kind::valueNotFound, QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
    fail(DecodingError::Kind::typeMismatch, QStringLiteral("Expected to decode %1.").arg(QLatin1String(expected)));
}

bool JSONReader::contains(const QString &key) const
{
    return m_value.isObject() && m_value.toObject().contains(key);
}

QString JSONReader::toString() const
{
    if (!m_value.isString())
        mismatch("String");
    return m_value.toString();
}

bool JSONReader::toBool() const
{
    if (!m_value.isBool())
        mismatch("Bool");
    return m_value.toBool();
}

qint64 JSONReader::toInt() const
{
    if (!m_value.isDouble())
        mismatch("Int");
    const double d = m_value.toDouble();
    // The value is judged as a double: 3.0 passes and 3.5 fails. Beyond this bound neighbouring
    // doubles lie more than one apart, so a larger whole number may already have been rounded. The
    // bound also keeps the cast below within the range of qint64.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Number does not fit in Int."));
    return static_cast<qint64>(d);
}

double JSONReader::toDouble() const
{
    if (!m_value.isDouble())
        mismatch("Double");
    return m_value.toDouble();
}

QJsonObject JSONReader::toObject() const
{
    return objectOrFail();
}

QJsonObject JSONReader::objectOrFail() const
{
    if (!m_value.isObject())
        mismatch("Dictionary");
    return m_value.toObject();
}

std::vector<JSONReader> JSONReader::toArray() const
{
    if (!m_value.isArray())
        mismatch("Array");
    const QJsonArray items = m_value.toArray();
    std::vector<JSONReader> out;
    out.reserve(items.size());
    // The index serves as the path key, so a bad third element of "items" is reported at "items",
    // "2".
    for (qsizetype i = 0; i < items.size(); ++i)
        out.push_back(JSONReader(items.at(i), m_path, QString::number(i)));
    return out;
}

QDateTime JSONReader::toDate() const
{
    // Exactly the stored form, "yyyy-MM-ddTHH:mm:ssZ": a date without a zone
    // would silently be read in local time, and anything that does not write
    // back to the same text is not what was stored.
    const QString text = toString();
    QDateTime date;
    // Text of another shape leaves date invalid and fails below: "2026-03-02T08:15:30" has 19
    // characters and is not parsed. Testing the size first keeps the at() calls in range.
    if (text.size() == 20 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':' &&
        text.at(16) == u':' && text.at(19) == u'Z')
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid() || iso8601(date) != text)
        fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
    return date.toUTC();
}

JSONReader JSONReader::at(const QString &key) const
{
    const QJsonObject object = objectOrFail();
    const auto it = object.constFind(key);
    // The error carries the missing key beside the path of the object that lacks it. A member that
    // is present but null passes here and fails in the later conversion as valueNotFound.
    if (it == object.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound, path(),
                            QStringLiteral("No value associated with key \"%1\".").arg(key), key);
    return JSONReader(it.value(), m_path, key);
}

std::optional<JSONReader> JSONReader::optional(const QString &key) const
{
    // This value itself must be an object: asking a string or a null for an optional member throws
    // instead of reading as absent.
    const QJsonObject object = objectOrFail();
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull() || it.value().isUndefined())
        return std::nullopt;
    return JSONReader(it.value(), m_path, key);
}

// Two checks run in a row: at() rejects a missing member, then the conversion rejects null or
// another type with the member's key already in its path.
QString JSONReader::string(const QString &key) const { return at(key).toString(); }
bool JSONReader::boolean(const QString &key) const { return at(key).toBool(); }
qint64 JSONReader::integer(const QString &key) const { return at(key).toInt(); }
double JSONReader::number(const QString &key) const { return at(key).toDouble(); }
QDateTime JSONReader::date(const QString &key) const { return at(key).toDate(); }
std::vector<JSONReader> JSONReader::array(const QString &key) const { return at(key).toArray(); }

// optional() alone decides absence, so a present member of another type still throws from the
// conversion, here and in the optional readers below.
std::optional<QString> JSONReader::optionalString(const QString &key) const
{
    if (auto r = optional(key))
        return r->toString();
    return std::nullopt;
}

std::optional<bool> JSONReader::optionalBool(const QString &key) const
{
    if (auto r = optional(key))
        return r->toBool();
    return std::nullopt;
}

std::optional<qint64> JSONReader::optionalInteger(const QString &key) const
{
    if (auto r = optional(key))
        return r->toInt();
    return std::nullopt;
}

std::optional<double> JSONReader::optionalNumber(const QString &key) const
{
    if (auto r = optional(key))
        return r->toDouble();
    return std::nullopt;
}

std::optional<QDateTime> JSONReader::optionalDate(const QString &key) const
{
    if (auto r = optional(key))
        return r->toDate();
    return std::nullopt;
}

std::optional<std::vector<JSONReader>> JSONReader::optionalArray(const QString &key) const
{
    if (auto r = optional(key))
        return r->toArray();
    return std::nullopt;
}

QString iso8601(const QDateTime &date)
{
    // Whole seconds; outside years 1 to 9999 Qt writes no text, which no reader accepts.
    const QDateTime utc = date.toUTC();
    // The fraction is dropped, not rounded, so 08:15:30.750 is written as 08:15:30.
    return utc.addMSecs(-utc.time().msec()).toString(Qt::ISODate);
}
