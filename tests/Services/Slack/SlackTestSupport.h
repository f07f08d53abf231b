#pragma once

#include "Services/Slack/SlackError.h"
#include "Services/Slack/SlackShareDestination.h"
#include "Services/Slack/SlackTokenNotifier.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeSlackServer.h"

#include <QObject>

#include <exception>
#include <ostream>
#include <functional>
#include <optional>
#include <vector>

namespace SlackTest {

inline const QString token = QStringLiteral("xoxp-test-token-1234567890");

// The Slack code of the error a task ends with; absent when it ends with no SlackError.
template <typename T>
std::optional<QString> slackCodeOf(QCoro::Task<T> task)
{
    try {
        QuorvantaTest::await(std::move(task));
    } catch (const SlackError &error) {
        return error.slackCode();
    }
    return std::nullopt;
}

template <typename T>
std::exception_ptr errorOf(QCoro::Task<T> task)
{
    try {
        QuorvantaTest::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Records the dead-token announcements made while it lives.
class TokenDeaths {
public:
    struct Death {
        QString code;
        QString tokenRef;
    };
    TokenDeaths()
    {
        m_connection = QObject::connect(&SlackTokenNotifier::shared(), &SlackTokenNotifier::slackTokenInvalid,
                                        [this](const QString &code, const QString &ref) { m_deaths.push_back({code, ref}); });
    }
    ~TokenDeaths() { QObject::disconnect(m_connection); }
    const std::vector<Death> &deaths() const { return m_deaths; }

private:
    QMetaObject::Connection m_connection;
    std::vector<Death> m_deaths;
};

} // namespace SlackTest

namespace SlackShare {
inline void PrintTo(const Destination &d, std::ostream *os)
{
    *os << "{" << d.id.toStdString() << ", " << d.name.toStdString() << ", " << Destination::rawValue(d.kind).toStdString()
        << ", " << (d.avatar ? d.avatar->toString().toStdString() : std::string("-")) << "}";
}
} // namespace SlackShare
