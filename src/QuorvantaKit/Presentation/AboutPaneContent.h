#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <optional>

// The texts of the settings window's About tab that follow its state.
class AboutPaneContent {
    Q_DECLARE_TR_FUNCTIONS(AboutPane)
public:
    // The note under the reports switch: off, on and running, or on from the next start.
    static QString reportingNote(bool enabled, bool running);
    // "Send Test Report" before any, then "Test Report Sent" or "Couldn't Send".
    static QString testReportTitle(std::optional<bool> sent);
    static QString copyTitle(bool copied);
    static QString versionText(const QString &version);
    static QString buildText(const QString &build);
    // The site's address when it is a web address; none otherwise (the link is then left out).
    static std::optional<QUrl> siteLink(const QString &site);
    // Google's page of the permissions an account granted.
    static QUrl googlePermissionsURL();
};
