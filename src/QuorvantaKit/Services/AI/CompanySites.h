#pragma once

#include "Support/Async.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Company facts of an attendee's address: the company domain, whether the
// person belongs to another organisation, and one line on what the company
// is, read from the title and description of its home page.
//
// The domain comes from whoever sent the invitation, so a home page is read
// only from a public name that resolves to public addresses only; the
// connection goes to the address that was checked (never resolved a second
// time), every redirect is checked the same way and must stay on https, and
// at most maxPageBytes of a page are read within requestTimeout.
//
// One home-page lookup per domain for the life of the process, shared by
// every asker. A main-thread object.
class CompanySites {
public:
    using Resolver = std::function<QCoro::Task<QList<QHostAddress>>(QString, Async::CancelToken)>;

    // Where home pages are read.
    struct HomePages {
        // The scheme and port of the first request to a home page.
        QString scheme = QStringLiteral("https");
        std::optional<quint16> port;
        // Name to addresses; the system resolver when empty.
        Resolver resolve;
        // Times each home-page request; the real clock when null.
        std::shared_ptr<Async::Clock> clock;
    };

    // Addresses read as if they were public, plain http to them included.
    // Only tests pass any, so that a loopback fake can play a company site.
    struct TestingAllowance {
        QList<QHostAddress> addresses;
    };

    // https home pages, the system resolver, the real clock.
    CompanySites();
    explicit CompanySites(HomePages pages, TestingAllowance testing = TestingAllowance());
    CompanySites(const CompanySites &) = delete;
    CompanySites &operator=(const CompanySites &) = delete;

    // The process's one instance: https home pages, the system resolver.
    static CompanySites &shared();

    // The lower-case company domain of an address; none for a colleague, a
    // consumer mail domain, a calendar resource or a domain without a dot.
    static std::optional<QString> companyDomain(const QString &email, const std::optional<QString> &selfEmail);
    // True when both addresses have a domain and the domains differ (letter case ignored).
    static bool isExternal(const QString &email, const std::optional<QString> &selfEmail);
    // The lower-case last non-empty piece after "@"; none when there is none.
    static std::optional<QString> domainOf(const QString &email);

    // One line on the company of a domain; never fails. Every asker for the
    // same domain text shares one lookup and its result for the life of the
    // object. A cancelled waiter ends only its own wait (CancellationError).
    QCoro::Task<std::optional<QString>> about(QString domain, Async::CancelToken waiter = {});

    // The lookup itself, without the cache: the domain's home page, then the
    // one of "www." and the domain.
    QCoro::Task<std::optional<QString>> fetch(QString domain, Async::CancelToken token = {}) const;

    // The title and the description of a page, cleaned and joined with " — ",
    // at most 300 characters and "…"; none when the page has neither.
    static std::optional<QString> extractAbout(const QString &html);

    static const QSet<QString> &personalMailDomains();
    // The domain under which Google Calendar addresses rooms, resources and group calendars.
    static inline const QString calendarResourceSuffix = QStringLiteral("calendar.google.com");

    static constexpr qsizetype maxPageBytes = 400000;
    static constexpr std::chrono::seconds requestTimeout{8};
    static constexpr int maxRedirects = 5;
    static constexpr qsizetype maxAboutCharacters = 300;

    // What the lookups run with (internal).
    struct Config;

private:
    struct State;

    static QCoro::Task<std::optional<QString>> fetchIn(std::shared_ptr<const Config> config, QString domain,
                                                        Async::CancelToken token);

    std::shared_ptr<const Config> m_config;
    std::shared_ptr<State> m_state;
};
