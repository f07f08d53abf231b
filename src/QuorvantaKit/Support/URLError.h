#pragma once

#include "Support/Error.h"

// A transport failure: no HTTP answer arrived. The numeric codes are the ones
// logged in "url.code" and read by the offline tests of the log and the HTTP layer.
class URLError : public ErrorBase<URLError> {
public:
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        userAuthenticationRequired = -1013,
        dataLengthExceedsMaximum = -1103,
        cannotWriteToFile = -3003, // a request's body sink refused the data
        dataNotAllowed = -1020,
        internationalRoamingOff = -1018,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
    };

    static constexpr const char *domainName = "QuorvantaKit.URLError";

    explicit URLError(int code, QString detail = {}, std::shared_ptr<const Error> cause = {});

    QString typeName() const override { return QString::fromLatin1(domainName); }
    QString domain() const override { return QString::fromLatin1(domainName); }
    qint64 code() const override { return m_code; }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("url.code"), m_code); }

    int urlCode() const { return m_code; }
    // Extra technical text from the transport (never shown before the main text).
    const QString &detail() const { return m_detail; }

private:
    int m_code;
    QString m_detail;
};
