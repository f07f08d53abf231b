#include "App/AppModel.h"

#include "Support/Log.h"

// The Google account: availability of the AI features and the reactions to a
// change of the signed-in address.

void AppModel::refreshAIAvailability()
{
    setHasKavriKey(m_deps.ai->hasClient());
}

void AppModel::googleAccountChanged()
{
    clearSearch();
    cancelDailyBriefs();
    m_deps.ai->setSignedIn(m_googleEmail ? std::optional<QString>(m_googleEmail->toLower()) : std::nullopt);
    m_deps.errorReporting->setUser(m_googleEmail);
    refreshAIAvailability();
}
