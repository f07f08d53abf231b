/*
 * Supplies a control whose calls do nothing and whose check reports false, so callers need no null
 * test for it.
 */
#include "App/UpdaterControl.h"

UpdaterControl::~UpdaterControl() = default;

namespace {

class InactiveUpdaterControl final : public UpdaterControl {
public:
    void setRestartBlocker(Blocker) override {}
    void start() override {}
    bool checkForUpdates() override { return false; }
};

} // namespace

std::shared_ptr<UpdaterControl> UpdaterControl::inactive()
{
    return std::make_shared<InactiveUpdaterControl>();
}
