#pragma once

#include "Platform/SecretStore.h"

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
// Items go to the default collection, which stays on this machine, with the
// attributes "service" and "account". An item in a locked collection is a
// failure (interactionNotAllowed), never a missing item. Calls block on D-Bus: run them off the
// main thread where that matters. When no Secret Service is reachable every
// call fails with notAvailable; nothing is ever kept elsewhere.
class LibsecretStore final : public SecretStore {
public:
    // The schema name that marks this application's items.
    static const char *const schemaName;

    // Sets up GIO's D-Bus classes on the calling thread (see the source).
    LibsecretStore();

    ReadResult read(const QString &service, const QString &account) override;
    Result write(const QString &service, const QString &account, const QString &label, const QByteArray &data) override;
    Result remove(const QString &service, const QString &account) override;
};
