#include "Alerts/AlertPanelPresenting.h"

AlertPanelPresenting::~AlertPanelPresenting() = default;

namespace {
// showsWithoutFocus() is not overridden, so it stays true here.
class NoPanels final : public AlertPanelPresenting {
public:
    void show(const Meeting &, const std::optional<QString> &, Action, Action, Action, Action) override {}
    void close(const QString &) override {}
    std::vector<Meeting> openMeetings() const override { return {}; }
    void drawAttention(const QString &) override {}
};
} // namespace

std::shared_ptr<AlertPanelPresenting> AlertPanelPresenting::none()
{
    return std::make_shared<NoPanels>();
}
