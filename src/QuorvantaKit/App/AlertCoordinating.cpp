/*
 * Supplies a coordinator whose methods all do nothing, so the model can drive its alerts without
 * testing for null.
 */
#include "App/AlertCoordinating.h"

AlertCoordinating::~AlertCoordinating() = default;

namespace {
class InactiveAlerts final : public AlertCoordinating {
public:
    // The hook is dropped rather than stored, so it is never called from here.
    void setPrepText(PrepText) override {}
    void setOpenNote(OpenNote) override {}
    void setUp() override {}
    void check(const std::vector<Meeting> &, const QDateTime &) override {}
    void reset() override {}
    void postBriefNotification(const DailyBrief &) override {}
    void postNotice(const QString &, const QString &) override {}
    void test() override {}
};
} // namespace

std::shared_ptr<AlertCoordinating> AlertCoordinating::inactive()
{
    return std::make_shared<InactiveAlerts>();
}
