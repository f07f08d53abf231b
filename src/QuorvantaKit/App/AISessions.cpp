/*
 * Forwards the model's AI questions to the client factory and the session holder, with no state
 * but a reference to the settings.
 */
#include "App/AISessions.h"

#include "Services/AI/KavriClient.h"
#include "Services/AI/ManagedAI.h"

AISessions::~AISessions() = default;

namespace {
class SystemAI final : public AISessions {
public:
    explicit SystemAI(const UserDefaults &defaults) : m_defaults(defaults) {}
    bool hasClient() const override { return KavriClient::fromSettings(m_defaults).has_value(); }
    void setSignedIn(const std::optional<QString> &email) override { ManagedAI::setSignedIn(email); }

private:
    // Not owned: the settings must outlive this object, since each hasClient() call reads them.
    const UserDefaults &m_defaults;
};
} // namespace

std::shared_ptr<AISessions> AISessions::system(const UserDefaults &defaults)
{
    return std::make_shared<SystemAI>(defaults);
}
