#pragma once

#include "Support/Error.h"

#include <QStringList>

// A JSON value that does not fit the record it is read into. The coding path
// names where: object keys by name, array positions by index.
class DecodingError : public ErrorBase<DecodingError> {
public:
    enum class Kind { typeMismatch = 0, valueNotFound = 1, keyNotFound = 2, dataCorrupted = 3 };

    DecodingError(Kind kind, QStringList codingPath, QString debugDescription, QString missingKey = {});

    QString typeName() const override { return QStringLiteral("QuorvantaKit.DecodingError"); }
    qint64 code() const override { return static_cast<qint64>(m_kind); }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("decode.path"), path()); }

    Kind kind() const { return m_kind; }
    const QStringList &codingPath() const { return m_codingPath; }
    const QString &missingKey() const { return m_missingKey; }
    const QString &debugDescription() const { return m_debugDescription; }

    // The path as the log writes it: the coding path, plus the missing key for
    // keyNotFound, joined by ".", e.g. "items.3.start".
    QString path() const;

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QString m_missingKey;
};
