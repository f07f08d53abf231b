#pragma once

#include "Presentation/AIPaneContent.h"
#include "Support/Async.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class MiniSpinner;
class QComboBox;
class QPushButton;
class ThemedLabel;
class UserDefaults;

// The settings window's AI tab: the AI service and today's usage of it, the
// language model, how far back prep notes search mail and Slack, and
// clearing the cached prep notes. Usage is loaded each time the pane comes
// on screen and each time the settings window comes forward; a failed load
// is logged once and keeps figures already shown.
class AIPane : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        UserDefaults *defaults = nullptr;
        // Today's usage from the AI server.
        std::function<QCoro::Task<ManagedAI::Usage>()> usage;
        // Whether mail search and Slack search can be used (read at each redraw).
        std::function<bool()> emailConnected;
        std::function<bool()> slackConnected;
        std::function<void()> clearPrepNotes;
    };
    // The app's own: the shared settings, the AI session and the model.
    static Dependencies standard(AppModel &model);

    // With a model the search pickers follow its sign-in state.
    AIPane(AppModel *model, Dependencies dependencies, QWidget *parent = nullptr);

    const std::optional<ManagedAI::Usage> &usage() const { return m_usage; }
    const std::optional<QString> &usageError() const { return m_usageError; }
    // The text the "Today" row shows, empty while the first load runs.
    QString usageShown() const;
    QComboBox *modelPicker() const { return m_model; }
    QComboBox *emailPicker() const { return m_email; }
    QComboBox *slackPicker() const { return m_slack; }
    QPushButton *clearButton() const { return m_clear; }
    MiniSpinner *usageProgress() const { return m_progress; }

    // Loads today's usage; the result is applied when it arrives.
    QCoro::Task<void> loadUsage();
    // Shows a fixed result (screenshots).
    void showUsage(std::optional<ManagedAI::Usage> usage, std::optional<QString> error);

public slots:
    // The settings window came forward: reload the usage, offer clearing again.
    void cameForward();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> loadUsageIn(QPointer<AIPane> self, std::function<QCoro::Task<ManagedAI::Usage>()> usage);
    void applyUsage();
    QComboBox *daysPicker(const QString &key, const QString &title);
    void fillDays(QComboBox *picker, const QString &key);
    void showConnections();
    void showModel();

    AppModel *m_appModel = nullptr;
    Dependencies m_deps;
    std::optional<ManagedAI::Usage> m_usage;
    std::optional<QString> m_usageError;
    bool m_cleared = false;
    ThemedLabel *m_usageLabel = nullptr;
    ThemedLabel *m_errorLabel = nullptr;
    MiniSpinner *m_progress = nullptr;
    QComboBox *m_model = nullptr;
    QComboBox *m_email = nullptr;
    QComboBox *m_slack = nullptr;
    QPushButton *m_clear = nullptr;
};
