#pragma once

#include "Services/Slack/SlackService.h"
#include "Services/Slack/SlackShareDestination.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// What loading the share window needs from Slack. The Slack client is the
// implementation the app uses; tests put a loader of their own in its place.
// The object stays alive while its tasks run (the caller holds it).
class SlackShareLoading {
public:
    using Identity = SlackService::Identity;

    virtual ~SlackShareLoading();

    // The signed-in user's Slack id and the scopes granted to the token.
    virtual QCoro::Task<Identity> identity() = 0;
    // The channels the user belongs to (kinds channel and privateChannel).
    virtual QCoro::Task<std::vector<SlackShare::Destination>> channels() = 0;
    // The colleague with that address (kind person); none when Slack knows no such user.
    virtual QCoro::Task<std::optional<SlackShare::Destination>> person(QString email) = 0;

    // The Slack client behind this interface.
    static std::shared_ptr<SlackShareLoading> service(SlackService service);
};
