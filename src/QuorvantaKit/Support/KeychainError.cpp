/*
 * Turns a keyring status into a translated sentence for the user. The store's own detail text is
 * not part of it.
 */
#include "Support/KeychainError.h"

#include <QCoreApplication>

QString KeychainError::description() const
{
    switch (m_status) {
    case itemNotFound: return QCoreApplication::translate("KeychainError", "The specified item could not be found in the keyring.");
    case notAvailable: return QCoreApplication::translate("KeychainError", "No keyring is available. Install and start a Secret Service provider such as GNOME Keyring.");
    case interactionNotAllowed: return QCoreApplication::translate("KeychainError", "The keyring is locked. Unlock it and try again.");
    case authFailed: return QCoreApplication::translate("KeychainError", "The keyring could not be unlocked.");
    // Statuses without a sentence of their own, failed among them, show their number: "Keychain
    // error -50".
    default: return QCoreApplication::translate("KeychainError", "Keychain error %1").arg(m_status);
    }
}
