/*
 * Supplies a notifier that discards what it is given, so its holder can post without a null check.
 */
#include "Alerts/MeetingNotifying.h"

MeetingNotifying::~MeetingNotifying() = default;

namespace {
class NoNotifications final : public MeetingNotifying {
public:
    void setUp() override {}
    void postNotification(const Meeting &, const std::optional<QString> &, bool) override {}
    // The actions are dropped without being run, so not even dismiss is called for an alert posted
    // here.
    void postAlert(const Meeting &, const std::optional<QString> &, AlertActions) override {}
    void postBriefNotification(const DailyBrief &) override {}
    void postNotice(const QString &, const QString &) override {}
    void withdrawAll() override {}
};
} // namespace

std::shared_ptr<MeetingNotifying> MeetingNotifying::none()
{
    return std::make_shared<NoNotifications>();
}
