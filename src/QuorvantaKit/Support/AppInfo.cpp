/*
 * Answers questions about the installed application from a JSON resource that is parsed once, or
 * from a test map that takes its place. A lookup picks the source under a lock, drops values that
 * are not text, and in most accessors trims the text and treats a blank one as absent. The folder
 * and settings paths are built by joining the identifier to the platform's generic data and config
 * locations. The site address also depends on the interface language, which in turn is read from
 * the settings file located here.
 */
#include "Support/AppInfo.h"
#include "Support/OwnerOnlyFolder.h"

#include "Support/AppLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>

#include <mutex>
#include <sys/stat.h>

namespace {

const QString kDefaultIdentifier = QStringLiteral("com.tarvel.quorvanta");

std::mutex infoLock;
std::optional<QVariantMap> infoOverride;

const QVariantMap &builtInInfo()
{
    // Initialised on the first call only, and C++ makes that safe between threads. If the resource
    // is missing or is not a JSON object, the map is empty and every key counts as absent.
    static const QVariantMap info = [] {
        QFile file(QStringLiteral(":/quorvanta/buildinfo.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap{};
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    return info;
}

QVariant rawInfo(const QString &key)
{
    // The value is returned as a copy made under the lock, so an override set later cannot change
    // or invalidate it.
    std::lock_guard guard(infoLock);
    // An override replaces the whole map: a key it lacks is absent, even if the built-in values
    // have it.
    if (infoOverride)
        return infoOverride->value(key);
    return builtInInfo().value(key);
}

std::optional<QString> rawString(const QString &key)
{
    const QVariant value = rawInfo(key);
    // Nothing is converted: a JSON number such as 42 counts as absent rather than becoming "42".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}


} // namespace

namespace AppInfo {

std::optional<QString> bundleIdentifier()
{
    return infoValue(QStringLiteral("CFBundleIdentifier"));
}

QString supportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without an identifier the data folder falls back to a fixed name, while settingsFilePath()
    // gives no path at all.
    const QString path = QDir(base).filePath(bundleIdentifier().value_or(kDefaultIdentifier));
    OwnerOnlyFolder::make(path);
    OwnerOnlyFolder::isOwnerOnly(path); // narrows one that others may enter
    return path;
}

QString version()
{
    const auto value = rawString(QStringLiteral("CFBundleShortVersionString"));
    return value && !value->isEmpty() ? *value : QStringLiteral("dev");
}

QString build()
{
    const auto value = rawString(QStringLiteral("CFBundleVersion"));
    return value && !value->isEmpty() ? *value : QStringLiteral("0");
}

std::optional<QString> infoValue(const QString &key)
{
    const auto value = rawString(key);
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> reportingDSN()
{
    return infoValue(QStringLiteral("QVReportingDSN"));
}

std::optional<QString> feedbackEmail()
{
    return infoValue(QStringLiteral("QVFeedbackEmail"));
}

QString siteURL()
{
    QString root = infoValue(QStringLiteral("QVSiteURL")).value_or(QStringLiteral("https://quorvanta.app"));
    // Strips every trailing slash, so a root ending in "//" does not lead to "//" or "///en" in
    // the result.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (AppLanguage::preferredLocalization() == QLatin1String("ko"))
        return root;
    return root + QStringLiteral("/en");
}

std::optional<QString> settingsFilePath()
{
    const auto identifier = bundleIdentifier();
    if (!identifier)
        return std::nullopt;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(*identifier + QStringLiteral(".conf"));
}

void overrideInfoForTesting(std::optional<QVariantMap> info)
{
    std::lock_guard guard(infoLock);
    infoOverride = std::move(info);
}

} // namespace AppInfo
