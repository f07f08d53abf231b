// Log references, run facts and error fields.
#include "Support/Log.h"

#include "Support/DecodingError.h"
#include "Support/Error.h"
#include "Support/URLError.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <cxxabi.h>
#include <sys/utsname.h>
#include <typeinfo>

namespace {

// Atomic because it may be read and set from different threads; a program that does not call
// markTestProgram() counts as an ordinary run.
std::atomic<bool> testProgram{false};

// A null error is allowed: the cast then yields null and the answer is false, which
// isCancellation() relies on for exceptions that are not an Error.
bool hasURLErrorCode(const Error *error, std::initializer_list<int> codes)
{
    const auto *url = dynamic_cast<const URLError *>(error);
    if (!url)
        return false;
    for (int code : codes)
        if (url->urlCode() == code)
            return true;
    return false;
}

QString demangled(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates the name with malloc, hence the free() below, which also accepts the
    // null of a failed call. On failure the raw type name is used instead.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString out = status == 0 && name ? QString::fromUtf8(name) : QString::fromUtf8(type.name());
    std::free(name);
    return out;
}

// Calls fn with the exception that error holds; fallback when it holds none or no std::exception.
template <typename R, typename F>
R visit(const std::exception_ptr &error, R fallback, F fn)
{
    // An exception_ptr can be inspected only by rethrowing it. fn runs inside the handler, while
    // the reference is surely alive, so it must return a value and not keep the reference. What fn
    // itself throws is not caught here and reaches the caller.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return fn(e);
    } catch (...) {
    }
    return fallback;
}

} // namespace

QString Log::ref(const QString &text)
{
    quint64 h = 14695981039346656037ULL;
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        // Without the unsigned cast, a byte from 0x80 up could be sign-extended and flip the upper
        // bits of the hash, giving other references where char is signed.
        h ^= static_cast<quint8>(c);
        h *= 1099511628211ULL;
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The largest 64-bit value takes 13 digits in base 36, so 16 places are enough.
    char buffer[16];
    int at = 16;
    // Digits come out lowest first, so the buffer fills from its end: 71 gives "z" (35), then "1",
    // read as "1z". Testing after the body makes zero come out as "0" and not as empty text.
    do {
        buffer[--at] = digits[h % 36];
        h /= 36;
    } while (h != 0);
    return QString::fromLatin1(buffer + at, 16 - at);
}

bool Log::isNoNetwork(const std::exception &error)
{
    const auto *current = dynamic_cast<const Error *>(&error);
    // Looks at the error itself and up to three causes below it; the bound also ends the walk if
    // causes form a cycle.
    for (int seen = 0; current && seen < 4; ++seen) {
        if (hasURLErrorCode(current, {URLError::notConnectedToInternet, URLError::networkConnectionLost,
                                         URLError::dataNotAllowed, URLError::internationalRoamingOff}))
            return true;
        current = current->underlying();
    }
    return false;
}

bool Log::isNoNetwork(const std::exception_ptr &error)
{
    return visit(error, false, [](const std::exception &e) { return isNoNetwork(e); });
}

// Only the error itself is examined; unlike isNoNetwork(), this does not follow the causes.
bool Log::isCancellation(const std::exception &error)
{
    if (dynamic_cast<const CancellationError *>(&error))
        return true;
    return hasURLErrorCode(dynamic_cast<const Error *>(&error), {URLError::cancelled});
}

bool Log::isCancellation(const std::exception_ptr &error)
{
    return visit(error, false, [](const std::exception &e) { return isCancellation(e); });
}

bool Log::isRunningTests() { return testProgram.load(); }

void Log::markTestProgram(bool marked) { testProgram.store(marked); }

const QString &Log::sessionID()
{
    // Never destroyed, as every static the log's writer reads.
    static const QString &id = *new QString(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return id;
}

const QString &Log::osVersion()
{
    // The running kernel's release as major.minor.patch, e.g. "6.1.0" for "6.1.0-18-amd64".
    static const QString &version = *new QString([] {
        struct utsname names {};
        // Parts that are not found stay 0: "6.1-rc3" gives "6.1.0", and a failed uname() or a
        // release that starts with no digit gives "0.0.0".
        int parts[3] = {0, 0, 0};
        if (::uname(&names) == 0) {
            const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
            const auto match = numbers.match(QString::fromLatin1(names.release));
            for (int i = 0; i < 3 && match.hasMatch(); ++i)
                parts[i] = match.captured(i + 1).toInt();
        }
        return QStringLiteral("%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
    }());
    return version;
}

QVariantMap Log::describe(const std::exception &error)
{
    QVariantMap fields;
    const auto *own = dynamic_cast<const Error *>(&error);
    if (own) {
        fields.insert(QStringLiteral("error.type"), own->typeName());
        fields.insert(QStringLiteral("error.domain"), own->domain());
        fields.insert(QStringLiteral("error.code"), own->code());
        if (const Error *cause = own->underlying())
            fields.insert(QStringLiteral("error.underlying"), cause->domain() + QLatin1Char(' ') + QString::number(cause->code()));
    } else {
        // typeid on the reference gives the exception's dynamic type, not std::exception. It
        // serves as both type and domain, so foreign errors carry the same three keys as our own.
        const QString type = demangled(typeid(error));
        fields.insert(QStringLiteral("error.type"), type);
        fields.insert(QStringLiteral("error.domain"), type);
        fields.insert(QStringLiteral("error.code"), qint64(0));
    }
    // Runs last, on the map that already holds the general fields.
    if (own)
        own->addLogFields(fields);
    return fields;
}

QVariantMap Log::describe(const std::exception_ptr &error)
{
    // Used for a null pointer and for thrown objects that are not a std::exception.
    const QVariantMap unknown = {{QStringLiteral("error.type"), QStringLiteral("unknown")},
                                 {QStringLiteral("error.domain"), QStringLiteral("unknown")},
                                 {QStringLiteral("error.code"), qint64(0)}};
    return visit(error, unknown, [](const std::exception &e) { return describe(e); });
}

QString Log::message(const std::exception_ptr &error)
{
    return visit(error, QCoreApplication::translate("Log", "Unknown error."), [](const std::exception &e) {
        if (const auto *own = dynamic_cast<const Error *>(&e))
            return own->description();
        return QString::fromUtf8(e.what());
    });
}

Log::Fields Log::withError(Fields fields, const std::exception_ptr &error)
{
    const QVariantMap described = describe(error);
    // Only missing keys are added: a caller's own "error.code" stays, while "error.type" and the
    // rest are filled in.
    for (auto it = described.cbegin(); it != described.cend(); ++it)
        if (!fields.contains(it.key()))
            fields.insert(it.key(), it.value());
    return fields;
}
