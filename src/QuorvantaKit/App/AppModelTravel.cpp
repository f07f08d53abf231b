#include "App/AppModel.h"

#include "Services/Places/TravelPlanner.h"
#include "Support/Log.h"

// Travel warnings of the shown lists of meetings: today's and the other day's
// live side by side in one table, each check replacing only its own list's.

QStringList AppModel::travelSignature(const std::vector<Meeting> &meetings)
{
    // Only what moves a leg: times, place and whether the user goes at all.
    QStringList signature;
    signature.reserve(qsizetype(meetings.size()));
    for (const auto &meeting : meetings)
        signature.append(QStringList{meeting.id, meeting.start.toUTC().toString(Qt::ISODateWithMs),
                                     meeting.end.toUTC().toString(Qt::ISODateWithMs), meeting.location.value_or(QString()),
                                     meeting.isDeclined() ? QStringLiteral("true") : QStringLiteral("false")}
                             .join(QLatin1Char('|')));
    return signature;
}

namespace {

// An instant as the signature reads it: its UTC milliseconds, or none.
std::optional<qint64> travelInstant(const QDateTime &at)
{
    return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
}

// Whether the two lists are the same to the travel check: what
// travelSignature() compares, without writing it out (a refresh of a busy
// calendar compares thousands of meetings).
bool sameForTravel(const std::vector<Meeting> &a, const std::vector<Meeting> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Meeting &x = a[i];
        const Meeting &y = b[i];
        if (x.id != y.id || travelInstant(x.start) != travelInstant(y.start) || travelInstant(x.end) != travelInstant(y.end)
            || x.location.value_or(QString()) != y.location.value_or(QString()) || x.isDeclined() != y.isDeclined())
            return false;
    }
    return true;
}

} // namespace

void AppModel::checkTravel(const std::vector<Meeting> &meetings, const std::vector<Meeting> &old)
{
    if (!meetings.empty() && sameForTravel(meetings, old))
        return;

    const Meeting *representative = !meetings.empty() ? &meetings.front() : (!old.empty() ? &old.front() : nullptr);
    if (representative) {
        const auto running = m_travelTasks.find(dayKey(representative->start));
        if (running != m_travelTasks.end()) {
            running->second.cancel();
            m_travelTasks.erase(running);
        }
    }

    QSet<QString> ids;
    for (const auto *list : {&meetings, &old})
        for (const auto &meeting : *list)
            ids.insert(meeting.id);

    if (!meetings.empty()) {
        const QString key = dayKey(meetings.front().start);
        const QString today = dayKey(m_deps.clock->now());
        const auto legs = TravelPlanner::legs(meetings);
        // Only today's check and this list's may keep running.
        for (auto it = m_travelTasks.begin(); it != m_travelTasks.end();) {
            if (it->first != key && it->first != today) {
                it->second.cancel();
                it = m_travelTasks.erase(it);
            } else {
                ++it;
            }
        }
        if (!legs.empty()) {
            // The list's earlier warnings stay shown until the result replaces them in one step.
            const Async::CancelToken token = m_lifetime.child();
            m_travelTasks[key] = token;
            Async::startVoid(travelIn(QPointer<AppModel>(this), token,
                                      TravelCheck{meetings, qsizetype(legs.size()), ids, key, today, m_googleEmail,
                                                  m_accountGeneration}));
            return;
        }
    }
    replaceTravelWarnings(ids, {});
}

QCoro::Task<void> AppModel::travelIn(QPointer<AppModel> self, Async::CancelToken token, TravelCheck check)
{
    const Dependencies::TravelBuilder build = self->travelBuilder();
    auto building = build(check.meetings);
    const std::map<QString, TravelWarning> found = co_await std::move(building);
    if (!self || token.isCancelled())
        co_return;
    // A check that outlived its account or its day says nothing about what is shown now.
    if (self->m_googleEmail != check.account || !self->generationHolds(check.generation))
        co_return;
    if (self->dayKey(self->m_deps.clock->now()) != check.startDay)
        co_return;
    Log::shared().write(Log::Level::info, Log::Category::places, QStringLiteral("travel.checked"), std::nullopt,
                        {{QStringLiteral("legs"), qlonglong(check.legs)},
                         {QStringLiteral("warnings"), qlonglong(found.size())}});
    self->replaceTravelWarnings(check.ids, found);
}

void AppModel::replaceTravelWarnings(const QSet<QString> &ids, const std::map<QString, TravelWarning> &found)
{
    QMap<QString, TravelWarning> next = m_travelWarnings;
    for (const auto &id : ids)
        next.remove(id);
    for (const auto &[id, warning] : found)
        next.insert(id, warning);
    if (next == m_travelWarnings)
        return;
    m_travelWarnings = std::move(next);
    emit travelWarningsChanged();
}

AppModel::Dependencies::TravelBuilder AppModel::travelBuilder() const
{
    if (m_deps.travelBuilder)
        return m_deps.travelBuilder;
    return [](std::vector<Meeting> meetings) { return TravelPlanner::shared()->warnings(std::move(meetings)); };
}

void AppModel::cancelTravelChecks()
{
    for (auto &[key, token] : m_travelTasks)
        token.cancel();
    m_travelTasks.clear();
}

void AppModel::forgetTravelWarnings()
{
    if (m_travelWarnings.isEmpty())
        return;
    m_travelWarnings.clear();
    emit travelWarningsChanged();
}
