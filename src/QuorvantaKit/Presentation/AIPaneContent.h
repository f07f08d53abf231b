#pragma once

#include "Services/AI/ManagedAI.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

// The choices and texts of the settings window's AI tab, and what it logs
// when today's usage cannot be loaded.
class AIPaneContent {
    Q_DECLARE_TR_FUNCTIONS(AIPane)
public:
    struct ModelChoice {
        QString id;
        QString title;
        bool operator==(const ModelChoice &) const = default;
    };
    // The offered models; the default one's name followed by " (default)".
    static QList<ModelChoice> modelChoices();
    // The row of a stored model id; none for an id outside the list.
    static std::optional<int> modelIndex(const QString &stored);

    static const QList<int> &searchDays(); // 7, 14, 30, 60, 90
    // The fixed days followed by the stored value when it is none of them.
    static QList<int> searchDayChoices(int stored);
    // "Topic-related, last %n days".
    static QString searchDayLabel(int days);
    // The tooltip of a search picker that cannot be used yet.
    static QString notConnectedHelp();

    // Mail search works with a Google sign-in that granted mail reading.
    static bool emailConnected(bool googleSignedIn, const QSet<QString> &scopes);

    // "%1 of %2 requests".
    static QString usageText(const ManagedAI::Usage &usage);

    // A failed usage load: its log entry and the text the row shows.
    struct UsageFailure {
        Log::Level level = Log::Level::error;
        QString message;
        Log::Fields fields;
    };
    static UsageFailure usageFailure(const std::exception_ptr &error);
};
