#pragma once

#include "Support/Error.h"

#include <QSet>

// The error of a Slack Web API call, carrying Slack's error code.
class SlackError : public ErrorBase<SlackError> {
public:
    static SlackError api(QString code) { return SlackError(std::move(code)); }

    // The codes that mean the stored token is dead.
    static const QSet<QString> &deadTokenCodes();

    QString typeName() const override { return QStringLiteral("QuorvantaKit.SlackError"); }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override { fields.insert(QStringLiteral("slack.code"), m_code); }

    const QString &slackCode() const { return m_code; }

private:
    explicit SlackError(QString code) : m_code(std::move(code)) {}

    QString m_code;
};
