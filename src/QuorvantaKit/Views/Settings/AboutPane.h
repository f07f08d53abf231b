#pragma once

#include "Presentation/AboutPaneContent.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BrowserOpener;
class QCheckBox;
class QPushButton;
class ThemedLabel;
class UpdateStatusView;
class Updater;
class UserDefaults;

// The settings window's About tab: what the app is, its update state, the
// product site, the support actions (feedback, Google's permissions page,
// the log file, a diagnostics report) and the two opt-in switches:
// installing updates automatically and sending crash and error reports.
// Switching reports off while they run stops them at once.
class AboutPane : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        Updater *updater = nullptr;
        // The app came from the system's package manager.
        bool packaged = false;
        UserDefaults *defaults = nullptr;
        QString version;
        QString build;
        QString site;
        std::shared_ptr<BrowserOpener> browser;
        std::function<bool()> reportingRunning;
        // Stops reports that run: no later log entry is forwarded, unsent reports are dropped.
        std::function<void()> stopReporting;
        // Sends a test report when reports run; whether they ran.
        std::function<bool()> sendTestReport;
        // The diagnostics report put on the clipboard.
        std::function<QString()> diagnostics;
        // Writes out the log and shows its file in the file manager.
        std::function<void()> showLogs;
        std::function<void()> sendFeedback;
        // Asks the updater for fresh news (its silent, debounced check); the updater's own when empty.
        std::function<void()> probe;
    };
    // The app's own: the shared updater, settings, error reporting, log and feedback window.
    static Dependencies standard();

    explicit AboutPane(Dependencies dependencies, QWidget *parent = nullptr);

    UpdateStatusView *updateStatus() const { return m_status; }
    QCheckBox *automaticSwitch() const { return m_automatic; }
    QCheckBox *reportsSwitch() const { return m_reports; }
    ThemedLabel *reportsNote() const { return m_note; }
    QPushButton *testReportButton() const { return m_test; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *showLogsButton() const { return m_showLogs; }
    QPushButton *feedbackButton() const { return m_feedback; }
    QPushButton *permissionsButton() const { return m_permissions; }
    std::optional<bool> testSent() const { return m_testSent; }

public slots:
    // The settings window came forward: ask the updater for fresh news.
    void cameForward();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reportsToggled(bool on);
    void showReporting();
    void showAutomatic();
    void probe();

    Dependencies m_deps;
    bool m_copied = false;
    std::optional<bool> m_testSent;
    UpdateStatusView *m_status = nullptr;
    QCheckBox *m_automatic = nullptr;
    QCheckBox *m_reports = nullptr;
    ThemedLabel *m_note = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_showLogs = nullptr;
    QPushButton *m_feedback = nullptr;
    QPushButton *m_permissions = nullptr;
};
