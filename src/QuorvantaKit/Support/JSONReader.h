#pragma once

#include "Support/DecodingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Strict reading of JSON into records. A reader stands at one value and knows
// its coding path, so every failure is a DecodingError naming where it happened.
// A member's reader shares its parent's path and adds one key, so reading a
// document nested n levels deep costs n steps of path, not n squared.
//
// Required members fail when missing (keyNotFound), null (valueNotFound) or of
// another type (typeMismatch). Optional members read as absent when missing or
// null, and fail only when present with another type.
class JSONReader {
public:
    explicit JSONReader(QJsonValue value, QStringList path = {});

    // Parses a whole document; bytes that are not JSON fail with dataCorrupted.
    static JSONReader parse(const QByteArray &bytes);

    const QJsonValue &value() const { return m_value; }
    // The keys and array indexes from the document's root to this value.
    QStringList path() const;

    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    bool contains(const QString &key) const;

    // This value as a given type.
    QString toString() const;
    bool toBool() const;
    qint64 toInt() const;
    double toDouble() const;
    QJsonObject toObject() const;
    std::vector<JSONReader> toArray() const;
    // An instant in the stored form, UTC to the second: "2026-03-02T08:15:30Z"; any other text fails.
    QDateTime toDate() const;

    // Members of this object.
    JSONReader at(const QString &key) const; // required: fails when missing
    std::optional<JSONReader> optional(const QString &key) const; // absent when missing or null

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    // An optional flag that counts only when present and true.
    bool flag(const QString &key) const { return optionalBool(key).value_or(false); }
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    QDateTime date(const QString &key) const;
    std::optional<QDateTime> optionalDate(const QString &key) const;
    std::vector<JSONReader> array(const QString &key) const;
    std::optional<std::vector<JSONReader>> optionalArray(const QString &key) const;

    template <typename T>
    std::vector<T> arrayOf(const QString &key, const std::function<T(const JSONReader &)> &read) const
    {
        std::vector<T> out;
        for (const auto &item : array(key))
            out.push_back(read(item));
        return out;
    }

    [[noreturn]] void fail(DecodingError::Kind kind, const QString &why) const;

private:
    // One key of a coding path, after the keys of its parent.
    struct PathKey {
        std::shared_ptr<const PathKey> parent;
        QString key;
    };

    JSONReader(QJsonValue value, std::shared_ptr<const PathKey> parent, QString key);
    QJsonObject objectOrFail() const;
    [[noreturn]] void mismatch(const char *expected) const;

    QJsonValue m_value;
    std::shared_ptr<const PathKey> m_path; // the last key; none at the root
};

// ISO 8601 in UTC with whole seconds, the form the record files store dates in.
QString iso8601(const QDateTime &date);
