/*
 * Supplies the choices and texts of the AI pane, worked out from the app's settings, the Google
 * sign-in and errors passed in. The methods keep no state between calls; a stored setting that is
 * not among the offered choices is either reported as none or added to them.
 */
#include "Presentation/AIPaneContent.h"

#include "Auth/GoogleAuth.h"
#include "Support/AppSettings.h"
#include "Support/Error.h"

QList<AIPaneContent::ModelChoice> AIPaneContent::modelChoices()
{
    QList<ModelChoice> out;
    for (const AppSettings::Model &model : AppSettings::kavriModels()) {
        const QString title = model.id == AppSettings::defaultKavriModel ? tr("%1 (default)").arg(model.name) : model.name;
        out.append({model.id, title});
    }
    return out;
}

// The index also fits modelChoices(), since both walk kavriModels() in order. An unknown id gives
// none.
std::optional<int> AIPaneContent::modelIndex(const QString &stored)
{
    const auto &models = AppSettings::kavriModels();
    for (int i = 0; i < models.size(); ++i)
        if (models[i].id == stored)
            return i;
    return std::nullopt;
}

const QList<int> &AIPaneContent::searchDays()
{
    static const QList<int> list{7, 14, 30, 60, 90};
    return list;
}

// Keeps an unlisted stored value selectable by adding it at the end, unsorted: 21 gives 7, 14, 30,
// 60, 90, 21.
QList<int> AIPaneContent::searchDayChoices(int stored)
{
    QList<int> out = searchDays();
    if (!out.contains(stored))
        out.append(stored);
    return out;
}

QString AIPaneContent::searchDayLabel(int days)
{
    // The number passed as %n also lets a translation choose its plural form.
    return tr("Topic-related, last %n days", nullptr, days);
}

QString AIPaneContent::notConnectedHelp()
{
    return tr("Connect it under Accounts first.");
}

// Being signed in isn't enough: the Gmail scope must have been granted too.
bool AIPaneContent::emailConnected(bool googleSignedIn, const QSet<QString> &scopes)
{
    return googleSignedIn && scopes.contains(GoogleAuth::gmailScope);
}

QString AIPaneContent::usageText(const ManagedAI::Usage &usage)
{
    return tr("%1 of %2 requests").arg(usage.requests).arg(usage.dailyRequests);
}

// The error must hold an exception, because rethrowing a null exception_ptr is undefined.
AIPaneContent::UsageFailure AIPaneContent::usageFailure(const std::exception_ptr &error)
{
    UsageFailure failure;
    failure.fields = Log::describe(error);
    if (Log::isNoNetwork(error)) {
        failure.fields.insert(QStringLiteral("offline"), true);
        failure.level = Log::Level::warning;
    }
    // Rethrowing is how the stored exception's type is found. Error is tried first, so its own
    // description is preferred; an unknown type leaves the message empty.
    try {
        std::rethrow_exception(error);
    } catch (const Error &known) {
        failure.message = known.description();
    } catch (const std::exception &other) {
        failure.message = QString::fromUtf8(other.what());
    } catch (...) {
        failure.message = QString();
    }
    return failure;
}
