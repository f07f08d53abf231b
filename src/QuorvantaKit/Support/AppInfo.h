#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Facts about the installed application: its folders, version, build and the
// build configuration values written into the build-info resource.
namespace AppInfo {

// The application identifier, absent when the build has none.
std::optional<QString> bundleIdentifier();

// $XDG_DATA_HOME/<identifier> (or com.tarvel.quorvanta), created with mode 0700 on every read;
// an existing one of the user's that others may enter is narrowed to 0700.
QString supportDirectory();

// The project version, or "dev" when the build carries none.
QString version();
// The build number, or "0".
QString build();

// A build configuration value, trimmed; absent when missing, not text, or blank.
std::optional<QString> infoValue(const QString &key);

// The endpoint of crash and error reports (build value QVReportingDSN); absent when the build has none.
std::optional<QString> reportingDSN();

// The address feedback mails go to (build value QVFeedbackEmail); absent when the build has none.
std::optional<QString> feedbackEmail();

// The product web site: its root address for Korean users, root + "/en" for the others.
QString siteURL();

// The settings file of the application's own domain ($XDG_CONFIG_HOME/<identifier>.conf);
// absent without an identifier.
std::optional<QString> settingsFilePath();

// Tests replace the build-info values; std::nullopt restores the built-in ones.
void overrideInfoForTesting(std::optional<QVariantMap> info);

} // namespace AppInfo
