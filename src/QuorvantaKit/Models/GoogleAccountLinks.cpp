/*
 * Adds an account to Google links so that they open in the right one. Web links go through url(),
 * which sets a query item on known hosts, and applyTo() runs it over the links of each meeting in
 * place. Gmail carries the account in the path instead, so gmailThread() builds its link from
 * text. Both ways treat a blank account as none.
 */
#include "Models/GoogleAccountLinks.h"

#include "Models/Meeting.h"

#include <QUrlQuery>

namespace {

const QString selectorName = QStringLiteral("authuser");

std::optional<QString> trimmedAccount(const std::optional<QString> &account)
{
    if (!account)
        return std::nullopt;
    const QString trimmed = account->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

namespace GoogleAccountLinks {

const QSet<QString> &accountHosts()
{
    // Keep these in lower case: url() lowers the link's host before the lookup.
    static const QSet<QString> hosts = {
        QStringLiteral("meet.google.com"),
        QStringLiteral("calendar.google.com"),
        QStringLiteral("www.google.com"),
        QStringLiteral("docs.google.com"),
    };
    return hosts;
}

QUrl url(const QUrl &link, const std::optional<QString> &account)
{
    const auto trimmed = trimmedAccount(account);
    if (!trimmed)
        return link;
    if (!link.isValid() || link.host().isEmpty() || !accountHosts().contains(link.host().toLower()))
        return link;

    // The other items keep their order and their encoding; only the selector
    // is replaced (names compared case-sensitively).
    QUrlQuery query(link);
    // Removing every old selector first means that repeated calls leave a single one:
    // "?authuser=1&hs=2" with account "a" becomes "?hs=2&authuser=a".
    query.removeAllQueryItems(selectorName);
    query.addQueryItem(selectorName, *trimmed);
    QUrl rebuilt = link;
    rebuilt.setQuery(query);
    if (!rebuilt.isValid())
        return link;
    return rebuilt;
}

std::optional<QUrl> gmailThread(const QString &threadID, const std::optional<QString> &account)
{
    QString accountPart = QStringLiteral("0");
    // Percent-encoding keeps "#", "?" and "%" in the account from ending the path early or reading
    // as an escape; the listed characters stay as they are.
    if (const auto trimmed = trimmedAccount(account))
        accountPart = QString::fromLatin1(QUrl::toPercentEncoding(*trimmed, "!$&'()*+,;=:@/"));
    const QString text = QStringLiteral("https://mail.google.com/mail/u/") + accountPart + QStringLiteral("/#all/") + threadID;
    const QUrl link(text, QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

void applyTo(std::vector<Meeting> &meetings, const std::optional<QString> &account)
{
    for (auto &meeting : meetings) {
        if (meeting.joinURL)
            meeting.joinURL = url(*meeting.joinURL, account);
        if (meeting.htmlLink)
            meeting.htmlLink = url(*meeting.htmlLink, account);
    }
}

} // namespace GoogleAccountLinks
