/*
 * Passes the login setting on to the system's login item, which is fetched anew in each method, so
 * no state is kept here.
 */
#include "App/AutostartLoginItem.h"

#include "Distribution/AppMover.h"
#include "Distribution/LoginItem.h"
#include "Support/UserDefaults.h"

void AutostartLoginItem::applyDefaultOnce()
{
    // The callbacks hold this by reference and must not outlive the call.
    const LoginItem item = LoginItem::system();
    LoginItem::applyDefaultOnce(
        UserDefaults::shared(), AppMover::current(), [&item] { return item.status(); },
        [&item] { item.registerItem(); });
}

bool AutostartLoginItem::isEnabled() const
{
    return LoginItem::system().status() == LoginItem::Status::enabled;
}

void AutostartLoginItem::setEnabled(bool enabled)
{
    LoginItem::system().setEnabled(enabled);
}
