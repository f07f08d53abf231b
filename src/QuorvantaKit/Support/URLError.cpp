/*
 * Turns a numeric transport error code into a translated sentence for the user. The constructor
 * stores the code and detail and hands the cause to the base class; description() picks its text
 * from the code alone, leaving the detail out.
 */
#include "Support/URLError.h"

#include <QCoreApplication>

// Any int is accepted, including codes the enum does not name.
URLError::URLError(int code, QString detail, std::shared_ptr<const Error> cause)
    : m_code(code), m_detail(std::move(detail))
{
    setUnderlying(std::move(cause));
}

QString URLError::description() const
{
    // Several codes share a sentence. The switch is on a plain int, so a new enumerator without a
    // case quietly gets the general text, as httpTooManyRedirects does now.
    switch (m_code) {
    case cancelled: return QCoreApplication::translate("URLError", "The request was cancelled.");
    case timedOut: return QCoreApplication::translate("URLError", "The request timed out.");
    case cannotFindHost:
    case dnsLookupFailed: return QCoreApplication::translate("URLError", "A server with the specified hostname could not be found.");
    case cannotConnectToHost: return QCoreApplication::translate("URLError", "Could not connect to the server.");
    case networkConnectionLost: return QCoreApplication::translate("URLError", "The network connection was lost.");
    case notConnectedToInternet: return QCoreApplication::translate("URLError", "The Internet connection appears to be offline.");
    case badServerResponse: return QCoreApplication::translate("URLError", "The server sent a bad response.");
    case secureConnectionFailed:
    case serverCertificateUntrusted: return QCoreApplication::translate("URLError", "A secure connection to the server could not be made.");
    case badURL:
    case unsupportedURL: return QCoreApplication::translate("URLError", "The address is not supported.");
    default: return QCoreApplication::translate("URLError", "The request failed.");
    }
}
