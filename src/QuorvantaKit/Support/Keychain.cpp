/*
 * Reads, writes and deletes secrets through a SecretStore, either directly on the calling thread
 * or through coroutines that queue the same blocking calls on a single worker thread. The
 * coroutines wrap data(), string() and set(), so the item rules live in one place. An error thrown
 * on the worker travels back inside an Outcome and is rethrown after the await. The default store
 * and the disabled switch are shared by the whole process.
 */
#include "Support/Keychain.h"

#include "Platform/LibsecretStore.h"
#include "Support/AppInfo.h"
#include "Support/AsyncWorker.h"
#include "Support/Log.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>

namespace {

QString itemLabel(const QString &key) { return QStringLiteral("Quorvanta (%1)").arg(key); }

// The keyring's one worker: a pool of a single thread runs the calls in the order they were queued.
QThreadPool &worker()
{
    // The pool is deliberately left undeleted: QThreadPool's destructor waits for running calls,
    // and a call blocked on an unlock prompt would hold up the exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(Async::poolThreadExpiryMs);
        p->setObjectName(QStringLiteral("Keychain"));
        return p;
    }();
    return *pool;
}

// What a call on the worker ends with: a value or the error it threw.
template <typename T>
struct Outcome {
    // One of the two is set when the call ends. T may itself be an optional, so a set value can
    // still hold "no such item".
    std::optional<T> value;
    std::exception_ptr error;
};

// Runs fn on the worker with the operation id bound for its log entries.
template <typename T, typename Fn>
QFuture<Outcome<T>> onWorker(std::optional<QString> op, Fn fn)
{
    return QtConcurrent::run(&worker(), [op = std::move(op), fn = std::move(fn)]() {
        // The current operation id is thread-local, so the caller's id has to be bound again on
        // this thread, and it is unbound when the call ends.
        Log::OpBinding binding(op);
        Outcome<T> outcome;
        try {
            outcome.value.emplace(fn());
        } catch (...) {
            // Carrying the exception as a value keeps its own type, so the awaiting side can still
            // catch a KeychainError.
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

} // namespace

Keychain::Keychain(std::shared_ptr<SecretStore> store) : m_store(std::move(store)) {}

namespace {
// Hands out a reference so that replaceSystemStore() can assign to it. Keychain objects made
// before a replacement keep the store they already hold.
std::shared_ptr<SecretStore> &systemStore()
{
    static std::shared_ptr<SecretStore> store = std::make_shared<LibsecretStore>();
    return store;
}
} // namespace

Keychain Keychain::system() { return Keychain(systemStore()); }

void Keychain::replaceSystemStore(std::shared_ptr<SecretStore> store) { systemStore() = std::move(store); }

namespace {
// Atomic because the worker thread tests it while another thread may set it.
std::atomic<bool> disabledForTests{false};
} // namespace

bool Keychain::isDisabled() { return disabledForTests.load(); }

void Keychain::disableForTests(bool disabled) { disabledForTests.store(disabled); }

QString Keychain::service()
{
    // Reads, writes and deletes all look under this name, so changing it would leave the existing
    // items out of reach.
    return AppInfo::bundleIdentifier().value_or(QStringLiteral("com.tarvel.quorvanta")) + QStringLiteral(".credentials");
}

std::optional<QByteArray> Keychain::data(const QString &key) const
{
    if (isDisabled())
        return std::nullopt;
    const SecretStore::ReadResult result = m_store->read(service(), key);
    if (result.status == 0)
        return result.data;
    // A missing item is an ordinary answer and is not logged. Other failures are logged with the
    // key and the status, not with the secret.
    if (result.status != KeychainError::itemNotFound)
        Log::shared().write(Log::Level::error, Log::Category::auth, QStringLiteral("keychain.read_failed"), std::nullopt,
                            {{QStringLiteral("key"), key}, {QStringLiteral("keychain.status"), result.status}});
    return std::nullopt;
}

std::optional<QString> Keychain::string(const QString &key) const
{
    const auto bytes = data(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void Keychain::set(const std::optional<QByteArray> &bytes, const QString &key) const
{
    if (isDisabled())
        return;
    if (!bytes) {
        const SecretStore::Result result = m_store->remove(service(), key);
        // Deleting an item that is not there counts as success, so clearing a secret twice does
        // not throw.
        if (!result.ok() && result.status != KeychainError::itemNotFound)
            throw KeychainError(result.status, result.detail);
        return;
    }
    const SecretStore::Result result = m_store->write(service(), key, itemLabel(key), *bytes);
    if (!result.ok())
        throw KeychainError(result.status, result.detail);
}

void Keychain::setString(const std::optional<QString> &text, const QString &key) const
{
    // " abc " is stored as "abc", while "   " trims to nothing and takes the same path as absent
    // text.
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty()) {
        set(std::nullopt, key);
        return;
    }
    set(trimmed.toUtf8(), key);
}

void Keychain::deleteItem(const QString &key) const
{
    if (isDisabled())
        return;
    m_store->remove(service(), key);
}

// Not a coroutine itself: it copies this small object into the static readIn(), whose frame then
// owns the store pointer. A member coroutine would keep just the this pointer, which dangles when
// called on a temporary such as Keychain::system(). readString() and write() do the same.
QCoro::Task<std::optional<QByteArray>> Keychain::read(QString key, Async::Context context) const
{
    return readIn(*this, std::move(key), std::move(context));
}

QCoro::Task<std::optional<QString>> Keychain::readString(QString key, Async::Context context) const
{
    return readStringIn(*this, std::move(key), std::move(context));
}

QCoro::Task<void> Keychain::write(std::optional<QByteArray> data, QString key, Async::Context context) const
{
    return writeIn(*this, std::move(data), std::move(key), std::move(context));
}

QCoro::Task<std::optional<QByteArray>> Keychain::readIn(Keychain self, QString key, Async::Context context)
{
    auto future = onWorker<std::optional<QByteArray>>(context.op, [self, key] { return self.data(key); });
    const auto outcome = co_await std::move(future);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // The outer optional is set once no error was thrown; the inner one, returned here, is empty
    // when the item was not found.
    co_return *outcome.value;
}

QCoro::Task<std::optional<QString>> Keychain::readStringIn(Keychain self, QString key, Async::Context context)
{
    auto future = onWorker<std::optional<QString>>(context.op, [self, key] { return self.string(key); });
    const auto outcome = co_await std::move(future);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return *outcome.value;
}

QCoro::Task<void> Keychain::writeIn(Keychain self, std::optional<QByteArray> data, QString key, Async::Context context)
{
    // set() returns nothing, but std::optional<void> is not allowed in Outcome, so the job returns
    // a bool that nobody reads.
    auto future = onWorker<bool>(context.op, [self, data, key] {
        self.set(data, key);
        return true;
    });
    const auto outcome = co_await std::move(future);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}
