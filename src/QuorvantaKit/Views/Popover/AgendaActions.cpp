/*
 * Passes the agenda's requests on to the model, logging a retry or regeneration before it is made;
 * dismissing a brief writes no log line here.
 */
#include "Views/Popover/AgendaActions.h"

#include "App/AppModel.h"
#include "Support/Async.h"
#include "Support/Log.h"

void AgendaActions::retryLoad() const
{
    Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("agenda.retry_load"), std::nullopt,
                        {{QStringLiteral("offset"), m_model.dayOffset()}});
    Async::startVoid(m_model.refreshDisplayedDay());
}

void AgendaActions::regenerateBrief(const QDateTime &day, int dayOffset, const std::vector<Meeting> &meetings) const
{
    const std::optional<DailyBrief> current = m_model.brief(day);
    // Read before generateBrief(), so the log tells what the user had when tapping. A missing
    // brief, a missing summary and an empty one all count as none.
    const bool hadSummary = current && current->summary && !current->summary->isEmpty();
    Log::shared().write(Log::Level::info, Log::Category::brief, QStringLiteral("regenerate.tapped"), std::nullopt,
                        {{QStringLiteral("day"), dayOffset}, {QStringLiteral("had_summary"), hadSummary}});
    m_model.generateBrief(day, meetings, false);
}

void AgendaActions::dismissBrief(const QDateTime &day, const QString &dayKey) const
{
    // The check keeps a toggle from opening a card that is already closed. Marking as seen happens
    // in either case.
    if (m_model.briefExpandedDays().contains(dayKey))
        m_model.toggleBrief(day, {});
    m_model.markBriefSeen();
}
