/*
 * Supplies the fallback behaviour of a login item: it reports itself off, and an attempt to switch
 * it, on or off, throws an error with a translated text. The inactive item inherits both and adds
 * a default that does nothing, so start-up code can call it unconditionally.
 */
#include "App/LoginItemDefaulting.h"

#include "Support/Error.h"

#include <QCoreApplication>

LoginItemDefaulting::~LoginItemDefaulting() = default;

namespace {

// A login item this build cannot change.
class LoginItemUnavailableError final : public ErrorBase<LoginItemUnavailableError> {
public:
    QString typeName() const override { return QStringLiteral("QuorvantaKit.LoginItemUnavailableError"); }
    QString description() const override
    {
        return QCoreApplication::translate("LoginItem", "Starting at login isn't available in this build.");
    }
};

class InactiveLoginItem final : public LoginItemDefaulting {
public:
    void applyDefaultOnce() override {}
};

} // namespace

bool LoginItemDefaulting::isEnabled() const
{
    return false;
}

void LoginItemDefaulting::setEnabled(bool)
{
    throw LoginItemUnavailableError();
}

std::shared_ptr<LoginItemDefaulting> LoginItemDefaulting::inactive()
{
    return std::make_shared<InactiveLoginItem>();
}
