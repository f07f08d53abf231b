/*
 * Adapts the application model's Slack sign-in to the interface the share window uses. Reads and
 * the sign-in call go to the model, and its change signals are passed on.
 */
#include "Presentation/ShareSignIn.h"

#include "App/AppModel.h"
#include "Support/OAuthConfig.h"

#include <QPointer>

ShareSignIn::~ShareSignIn() = default;

namespace {
class ModelSignIn final : public ShareSignIn {
public:
    explicit ModelSignIn(AppModel &model) : m_model(&model), m_last(model.isSlackSigningIn())
    {
        // Passed on only when the value differs from m_last, which starts at the model's value, so
        // a repeated signal without a change is dropped.
        connect(&model, &AppModel::isSlackSigningInChanged, this, [this] {
            const bool now = isSigningIn();
            if (now == m_last)
                return;
            m_last = now;
            emit signingInChanged(now);
        });
        connect(&model, &AppModel::slackErrorChanged, this, &ShareSignIn::errorChanged);
    }
    bool isSigningIn() const override { return m_model && m_model->isSlackSigningIn(); }
    std::optional<QString> error() const override { return m_model ? m_model->slackError() : std::nullopt; }
    bool isAvailable() const override { return OAuthConfig::slackAuthURL().has_value(); }
    void signIn() override
    {
        if (m_model)
            m_model->signInWithSlack();
    }

private:
    // Not owned: once the model is destroyed this reads null, and signIn does nothing.
    QPointer<AppModel> m_model;
    bool m_last = false;
};
} // namespace

std::unique_ptr<ShareSignIn> ShareSignIn::of(AppModel &model)
{
    return std::make_unique<ModelSignIn>(model);
}
