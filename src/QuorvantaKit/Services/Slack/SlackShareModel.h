#pragma once

#include "Services/Slack/SlackService.h"
#include "Services/Slack/SlackShareDestination.h"
#include "Services/Slack/SlackShareLoading.h"
#include "Support/Async.h"
#include "Support/Keychain.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The model behind the Share to Slack window: the message to post, whether
// sharing is possible with the stored Slack token, the destinations offered
// (the user's own messages, the meeting's attendees found in Slack, a group of
// them, the user's channels), the one chosen in advance, and the posting.
//
// Lives on the main thread and announces every change of a published field
// with its signal. Loads may overlap: each load makes the earlier ones stale,
// and a stale load publishes nothing. Work still running when the window
// closes runs on: the model is made with create() and every operation holds
// it alive until it ends.
class SlackShareModel : public QObject, public std::enable_shared_from_this<SlackShareModel> {
    Q_OBJECT
public:
    // What the window is doing.
    struct State {
        enum class Kind { loading, notConnected, needsReconnect, tokenInvalid, loadFailed, ready, sending, sent, failed };

        Kind kind = Kind::loading;
        QString text; // loadFailed: the error's description; failed: the text of message(for:)
        std::optional<QUrl> permalink; // sent: the message's link when Slack gave one

        static State loading() { return State{Kind::loading, {}, {}}; }
        static State notConnected() { return State{Kind::notConnected, {}, {}}; }
        static State needsReconnect() { return State{Kind::needsReconnect, {}, {}}; }
        static State tokenInvalid() { return State{Kind::tokenInvalid, {}, {}}; }
        static State loadFailed(QString text) { return State{Kind::loadFailed, std::move(text), {}}; }
        static State ready() { return State{Kind::ready, {}, {}}; }
        static State sending() { return State{Kind::sending, {}, {}}; }
        static State sent(std::optional<QUrl> permalink) { return State{Kind::sent, {}, std::move(permalink)}; }
        static State failed(QString text) { return State{Kind::failed, std::move(text), {}}; }

        bool operator==(const State &) const = default;
    };

    // Asked for a loader at every load; none means Slack is not connected.
    using Loader = std::function<std::shared_ptr<SlackShareLoading>()>;

    static const QString tokenKey; // "slack.userToken"
    // Attendees looked up at most per load.
    static constexpr int maxLookups = 12;

    // An empty loader reads the keyring at every load and gives the Slack
    // client for the token stored there. Posting always uses a client made
    // from the stored token, at slackBaseURL.
    static std::shared_ptr<SlackShareModel> create(QString text, QString meetingRef, QStringList attendeeEmails,
                                                   Loader loader = {}, QString slackBaseURL = SlackService::defaultBaseURL(),
                                                   std::shared_ptr<Async::Clock> clock = {},
                                                   std::optional<Keychain> keychain = std::nullopt);
    ~SlackShareModel() override;

    const QString &text() const { return m_text; }
    const QString &meetingRef() const { return m_meetingRef; }
    const QStringList &attendeeEmails() const { return m_attendeeEmails; }

    const State &state() const { return m_state; }
    const std::vector<SlackShare::Destination> &destinations() const { return m_destinations; }
    const std::optional<SlackShare::Destination> &selected() const { return m_selected; }
    void setSelected(std::optional<SlackShare::Destination> destination);
    // The recipient field's typed text; the model never changes it.
    const QString &query() const { return m_query; }
    void setQuery(QString query);
    bool channelsUnavailable() const { return m_channelsUnavailable; }
    bool peopleUnavailable() const { return m_peopleUnavailable; }
    // The number of loads started.
    quint64 loadRevision() const { return m_loadRevision; }

    // Finds out whether sharing is possible and loads the destinations. May
    // be called again at any time; never fails.
    QCoro::Task<void> load();
    // Posts the text to the selected destination. Does nothing without a
    // stored token, without a selection, or while a post is under way; never
    // fails. When the stored token is no longer the one the destinations
    // were loaded with, nothing is posted: the selection is dropped and the
    // destinations load again.
    QCoro::Task<void> send();

    // Puts the model in a state without reaching Slack: the screenshot
    // fixtures show the sending, sent and failed screens with it.
    void showStateForFixtures(State state) { setState(std::move(state)); }

    // The text shown when posting failed.
    static QString message(const std::exception_ptr &error);

    // The loader used when none is given: the Slack client for the stored
    // token, or none. The keyring is read on its worker thread.
    static QCoro::Task<std::shared_ptr<SlackShareLoading>> storedTokenLoader(Keychain keychain, QString slackBaseURL);

signals:
    void stateChanged();
    void destinationsChanged();
    void selectedChanged();
    void queryChanged();
    void channelsUnavailableChanged();
    void peopleUnavailableChanged();

private:
    struct Passkey {};

public:
    SlackShareModel(Passkey, QString text, QString meetingRef, QStringList attendeeEmails, Loader loader,
                    QString slackBaseURL, std::shared_ptr<Async::Clock> clock, Keychain keychain);

private:
    using Found = std::pair<size_t, std::optional<SlackShare::Destination>>;

    static QCoro::Task<void> loadIn(std::shared_ptr<SlackShareModel> self);
    static QCoro::Task<void> sendIn(std::shared_ptr<SlackShareModel> self);
    // The people found for the addresses, in the order of the addresses.
    static QCoro::Task<std::vector<SlackShare::Destination>> lookUp(QStringList emails,
                                                                    std::shared_ptr<SlackShareLoading> loader);
    static QCoro::Task<Found> lookUpOne(std::shared_ptr<SlackShareLoading> loader, QString email, size_t position);
    static QCoro::Task<std::vector<SlackShare::Destination>> noChannels();
    void loadFailed(quint64 revision, const std::exception_ptr &error);

    void setState(State state);
    void setDestinations(std::vector<SlackShare::Destination> destinations);
    void setChannelsUnavailable(bool value);
    void setPeopleUnavailable(bool value);

    const QString m_text;
    const QString m_meetingRef;
    const QStringList m_attendeeEmails;
    const Loader m_loader;
    const QString m_slackBaseURL;
    const std::shared_ptr<Async::Clock> m_clock;
    const Keychain m_keychain;

    State m_state;
    std::vector<SlackShare::Destination> m_destinations;
    std::optional<SlackShare::Destination> m_selected;
    QString m_query;
    bool m_channelsUnavailable = false;
    bool m_peopleUnavailable = false;
    quint64 m_loadRevision = 0;
    // Log::ref of the token the shown destinations were loaded with; none when
    // a loader of the caller's made them.
    std::optional<QString> m_loadedTokenRef;
};
