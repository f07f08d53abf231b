#pragma once

// The organisation directory of the signed-in Google Workspace account: a map
// from lower-case e-mail address to name, photo, title and department, read
// from the People API directory listing, held in memory and in people.json,
// fresh for a day. An older copy is answered at once while one refresh runs.
//
// The file records which account it belongs to (the Log::ref of the lower-case
// address, absent for an account without an address): a file of another
// account is ignored, and a file whose stamp does not match counts as
// outdated, so one organisation's directory never answers for the next
// account. One refresh runs per account (Async::SharedLoad): a reader never
// joins a refresh of another account, and clear() starts a new generation.
//
// A main-thread service: its state is only touched between suspensions.

#include "Models/Meeting.h"
#include "Services/Google/DirectoryPage.h"
#include "Services/Google/DirectoryPerson.h"
#include "Services/Google/DirectorySnapshot.h"
#include "Services/Google/GoogleAPI.h"
#include "Support/Async.h"
#include "Support/JSONReader.h"
#include "Support/SharedLoad.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PeopleDirectory {
public:
    // The records live in files of their own; the names stay for the callers.
    using Person = DirectoryPerson;
    using Snapshot = DirectorySnapshot;
    using DirectoryPage = ::DirectoryPage;

    using ScopeTest = std::function<QCoro::Task<bool>()>;
    using Fetch = std::function<QCoro::Task<Snapshot>(Async::CancelToken)>;
    // The signed-in account's e-mail, as stored with the credential; absent when signed out.
    using AccountSource = std::function<std::optional<QString>()>;
    // One directory page for a page token (absent for the first page).
    using PageSource = std::function<QCoro::Task<DirectoryPage>(std::optional<QString>, Async::CancelToken)>;

    PeopleDirectory(QString filePath, ScopeTest hasDirectoryScope, Fetch fetch, AccountSource account,
                    std::shared_ptr<Async::Clock> clock = Async::Clock::system());
    PeopleDirectory(const PeopleDirectory &) = delete;
    PeopleDirectory &operator=(const PeopleDirectory &) = delete;

    // The one directory of the signed-in account: people.json in the support
    // folder, read when the directory scope was granted.
    static PeopleDirectory &shared();

    // The same meetings in the same order, attendee names (when blank) and photos filled from the directory.
    QCoro::Task<std::vector<Meeting>> enrich(std::vector<Meeting> meetings);
    // The entry of an address (letter case ignored, blanks not trimmed); nothing without an address.
    QCoro::Task<std::optional<Person>> person(std::optional<QString> email);
    // Cancels the running refresh, forgets the directory and deletes the file.
    void clear();

    // The photo address with its size suffix set to "=s<pixels>-c".
    static QUrl sizedPhoto(const QUrl &url, int pixels);
    // Reads every page (at most 20 of 1,000 entries) into a snapshot stamped with the clock's time at the end.
    static QCoro::Task<Snapshot> fetchAll(PageSource page, std::shared_ptr<Async::Clock> clock, Async::CancelToken token);
    // The one page request: base + "/v1/people:listDirectoryPeople" with the fixed query.
    static QUrl pageURL(const QString &base, const std::optional<QString> &pageToken);
    // The fetch that reads the directory from the People API at `base` through the authenticated GET.
    static Fetch directoryFetch(QString base, GoogleAPI::Client api);

    // The People API's public address.
    static inline const QString defaultBase = QStringLiteral("https://people.googleapis.com");

    static constexpr qint64 freshSeconds = 86400;
    static constexpr qint64 failureBackoffSeconds = 1800;
    static constexpr int pageSize = 1000;
    static constexpr int maxPages = 20;

private:
    struct State;
    static QCoro::Task<std::optional<Snapshot>> load(std::shared_ptr<State> state);
    static QCoro::Task<std::optional<Snapshot>> refresh(const std::shared_ptr<State> &state);
    static QCoro::Task<std::optional<Snapshot>> runRefresh(std::weak_ptr<State> weak, Fetch fetch,
                                                           std::optional<QString> account, Async::CancelToken token);
    static void finish(State &state, const std::optional<Snapshot> &snapshot, const std::optional<QString> &account,
                       const QDateTime &started);
    static QCoro::Task<std::vector<Meeting>> enrichIn(std::shared_ptr<State> state, std::vector<Meeting> meetings);
    static QCoro::Task<std::optional<Person>> personIn(std::shared_ptr<State> state, std::optional<QString> email);

    std::shared_ptr<State> m_state;
};
