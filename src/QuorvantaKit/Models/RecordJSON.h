#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// Small helpers shared by the stored records' JSON forms: absent optional
// fields are left out, links are written as their full text and read strictly.
namespace RecordJSON {

void put(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void put(QJsonObject &object, const QString &key, const std::optional<QUrl> &value);

// A required link; text that is not a valid URL fails as corrupted data.
QUrl url(const JSONReader &reader, const QString &key);
std::optional<QUrl> optionalURL(const JSONReader &reader, const QString &key);

} // namespace RecordJSON
