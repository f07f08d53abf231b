#include "Support/KeychainError.h"

#include <QCoreApplication>

QString KeychainError::description() const
{
    const char *ctx = "KeychainError";
    switch (m_status) {
    case itemNotFound: return QCoreApplication::translate(ctx, "The specified item could not be found in the keyring.");
    case notAvailable: return QCoreApplication::translate(ctx, "No keyring is available. Install and start a Secret Service provider such as GNOME Keyring.");
    case interactionNotAllowed: return QCoreApplication::translate(ctx, "The keyring is locked. Unlock it and try again.");
    case authFailed: return QCoreApplication::translate(ctx, "The keyring could not be unlocked.");
    default: return QCoreApplication::translate(ctx, "Keychain error %1").arg(m_status);
    }
}
