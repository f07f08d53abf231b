#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct Meeting;

// Google web links that open in the signed-in account when the browser holds
// several Google accounts.
namespace GoogleAccountLinks {

// The Google web hosts that understand the account selector, compared by
// exact host name.
const QSet<QString> &accountHosts();

// The link with the "authuser" selector set to the account, when the link is
// on one of the account hosts; otherwise, or without an account, unchanged.
QUrl url(const QUrl &link, const std::optional<QString> &account);

// The join and calendar links of every meeting made account-aware with url().
void applyTo(std::vector<Meeting> &meetings, const std::optional<QString> &account);

// The mail thread's page in the Gmail web client, opened in the account (the
// browser's first account when none is given). Nothing when the thread id does
// not make a valid link.
std::optional<QUrl> gmailThread(const QString &threadID, const std::optional<QString> &account);

} // namespace GoogleAccountLinks
