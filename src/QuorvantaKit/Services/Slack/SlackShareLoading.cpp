/*
 * Adapts SlackService to the SlackShareLoading interface by forwarding its three calls, so callers
 * need only a shared pointer to the interface.
 */
#include "Services/Slack/SlackShareLoading.h"

SlackShareLoading::~SlackShareLoading() = default;

namespace {

// The Slack client as a loader: every call goes through its request routine.
class ServiceLoader final : public SlackShareLoading {
public:
    explicit ServiceLoader(SlackService service) : m_service(std::move(service)) {}

    QCoro::Task<Identity> identity() override { return m_service.identity(); }
    QCoro::Task<std::vector<SlackShare::Destination>> channels() override { return m_service.channels(); }
    QCoro::Task<std::optional<SlackShare::Destination>> person(QString email) override
    {
        return m_service.person(std::move(email));
    }

private:
    // Owned by value, so the client lives exactly as long as the loader that callers share.
    SlackService m_service;
};

} // namespace

std::shared_ptr<SlackShareLoading> SlackShareLoading::service(SlackService service)
{
    return std::make_shared<ServiceLoader>(std::move(service));
}
