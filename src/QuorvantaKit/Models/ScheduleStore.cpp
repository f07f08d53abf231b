/*
 * Keeps the day snapshot in one file: saving and loading go through the shared record-file code,
 * while removal calls the system directly and handles its own errors.
 */
#include "Models/ScheduleStore.h"

#include "Support/AppInfo.h"
#include "Support/FileError.h"
#include "Support/Log.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace ScheduleStore {

QString defaultPath() { return QDir(AppInfo::supportDirectory()).filePath(fileName); }

void save(const ScheduleSnapshot &snapshot, const QString &path)
{
    StoredJSON::save(snapshot, path, Log::Category::calendar);
}

std::optional<ScheduleSnapshot> load(const QString &path)
{
    return StoredJSON::load<ScheduleSnapshot>(path, Log::Category::calendar);
}

void remove(const QString &path)
{
    // A file that is already gone counts as removed, so repeated calls are harmless.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return;
    // Takes errno before the logging calls below can overwrite it.
    const FileError error(errno);
    Log::Fields fields = Log::describe(error);
    Log::Level level = Log::Level::error;
    // A failure classed as missing network is logged as a warning instead of an error.
    if (Log::isNoNetwork(error)) {
        fields.insert(QStringLiteral("offline"), true);
        level = Log::Level::warning;
    }
    Log::shared().write(level, Log::Category::calendar, QStringLiteral("schedule.remove_failed"), error.description(), fields);
}

} // namespace ScheduleStore
