#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppModel;

// What the share window reads and starts of the application's Slack sign-in:
// whether one is running, the text of the last failed one, whether a relay
// address is configured at all, and starting one. The app's is the
// application model's; tests put one of their own in its place.
class ShareSignIn : public QObject {
    Q_OBJECT
public:
    ~ShareSignIn() override;

    virtual bool isSigningIn() const = 0;
    virtual std::optional<QString> error() const = 0;
    // A Slack sign-in relay address is configured.
    virtual bool isAvailable() const = 0;
    virtual void signIn() = 0;

    // The application model's sign-in and the configured relay address.
    static std::unique_ptr<ShareSignIn> of(AppModel &model);

signals:
    // isSigningIn() changed (any sign-in in the application, wherever it started).
    void signingInChanged(bool signingIn);
    void errorChanged();

protected:
    ShareSignIn() = default;
};
