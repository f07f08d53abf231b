#pragma once

#include "Support/Async.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <functional>
#include <optional>

// The small record files in the application-support folder: one JSON file per
// record, replaced atomically, readable by the owner only (the temporary file
// is created with mode 0600 before anything is written to it). A file that
// does not decode is moved aside as "<name>.corrupt-<epoch seconds>.json" and
// reads as absent. Neither operation throws; failures are logged in the
// caller's category.
//
// A file that exists but cannot be read is never replaced: its path is held,
// and every save to it is refused (and logged) until a later load reads it or
// finds it gone, or a save finds it gone (its owner removed it). The same holds for an undecodable file that could not be
// moved aside. The records in memory go on; the user's earlier file stays.
//
// A save never writes what its record's own reader would refuse (a date that
// has no text, say): the old file stays and the failure is logged. Temporary
// files that an interrupted save left beside a record are removed by the next
// load or save of that record.
//
// Saves and loads often run on a worker thread: the context names the
// operation that asked for them, and their log entries carry its id.
namespace StoredJSON {

// Writes the document; when `check` is given it must accept the written bytes
// first. True when the file was replaced.
bool saveDocument(const QJsonDocument &document, const QString &path, Log::Category category,
                  const Async::Context &context = {}, const std::function<void(const JSONReader &)> &check = {});

// Replaces a file with raw bytes the same way (atomic, 0600 before the first
// byte), for the few files that are not JSON. Logs nothing: the caller decides
// what a failure means. True when the file was replaced.
bool saveBytes(const QByteArray &bytes, const QString &path);

// Calls decode with the file's JSON; a DecodingError it throws marks the file as undecodable.
// True when the file was read and decoded.
bool loadWith(const QString &path, Log::Category category, const std::function<void(const JSONReader &)> &decode,
              const Async::Context &context = {});

// A record with toJSON() giving a QJsonObject or QJsonArray; one with a static
// fromJSON(const JSONReader &) is read back before it is written.
template <typename T>
void save(const T &record, const QString &path, Log::Category category, const Async::Context &context = {})
{
    if constexpr (requires(const JSONReader &reader) { T::fromJSON(reader); })
        saveDocument(QJsonDocument(record.toJSON()), path, category, context,
                     [](const JSONReader &reader) { (void)T::fromJSON(reader); });
    else
        saveDocument(QJsonDocument(record.toJSON()), path, category, context);
}

template <typename T>
std::optional<T> load(const QString &path, Log::Category category, const std::function<T(const JSONReader &)> &read,
                      const Async::Context &context = {})
{
    std::optional<T> record;
    loadWith(path, category, [&](const JSONReader &reader) { record.emplace(read(reader)); }, context);
    return record;
}

// A record with a static fromJSON(const JSONReader &).
template <typename T>
std::optional<T> load(const QString &path, Log::Category category, const Async::Context &context = {})
{
    return load<T>(path, category, std::function<T(const JSONReader &)>(&T::fromJSON), context);
}

// The temporary files a save of the file makes beside it: ".<name>.tmp-XXXXXX".
bool isTemporaryOf(const QString &fileName, const QString &candidate);

// The name an undecodable file is moved to: "prepnotes.json" -> "prepnotes.corrupt-<seconds>.json".
QString corruptName(const QString &fileName, qint64 epochSeconds);

// --- Test seams ---

struct ReadOutcome {
    enum class Status { ok, missing, failed };
    Status status = Status::ok;
    QByteArray bytes;
    int posixCode = 0; // for failed
};
using FileReader = std::function<ReadOutcome(const QString &path)>;
// Replaces how files are read; an empty function restores the real reader.
void setFileReaderForTesting(FileReader reader);
// Whether saves to the path are being refused.
bool isHeld(const QString &path);

} // namespace StoredJSON
