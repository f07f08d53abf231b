/*
 * Decides whether a host may be contacted, in two stages: first by its name, then by the addresses
 * the name resolves to. isAllowedName expects the output of normalizedName, and resolve neither
 * checks the name nor filters its answer, so a caller has to run isAllowedName before it and
 * isPublic on each address after it. An IPv6 address that carries an IPv4 one is unwrapped and
 * judged by the IPv4 table; the others go through the IPv6 table.
 */
#include "Services/AI/PublicHost.h"

#include <QHostInfo>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

struct Subnet {
    const char *address;
    int prefix;
};

// Addresses that are not on the public internet: this network, private use,
// shared address space, loopback, link-local, protocol assignments,
// documentation, benchmarking, multicast and the reserved rest.
constexpr Subnet kReservedV4[] = {
    {"0.0.0.0", 8},       {"10.0.0.0", 8},     {"100.64.0.0", 10},   {"127.0.0.0", 8},
    {"169.254.0.0", 16},  {"172.16.0.0", 12},  {"192.0.0.0", 24},    {"192.0.2.0", 24},
    {"192.88.99.0", 24},  {"192.168.0.0", 16}, {"198.18.0.0", 15},   {"198.51.100.0", 24},
    {"203.0.113.0", 24},  {"224.0.0.0", 4},    {"240.0.0.0", 4},
};

// 2001::/23 covers second groups 0 to 1ff only, so 2001:db8::/32 needs its own entry.
constexpr Subnet kReservedV6[] = {
    {"::", 128},          {"::1", 128},        {"100::", 64},        {"2001::", 23},
    {"2001:db8::", 32},   {"fc00::", 7},       {"fe80::", 10},       {"fec0::", 10},
    {"ff00::", 8},        {"3fff::", 20},      {"5f00::", 16},
};

// Linear search over a half-open range: `end` is one past the last entry.
bool inAny(const QHostAddress &address, const Subnet *begin, const Subnet *end)
{
    for (const Subnet *s = begin; s != end; ++s)
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(s->address)), s->prefix))
            return true;
    return false;
}

bool isPublicV4(quint32 v4)
{
    const QHostAddress address(v4);
    return !inAny(address, std::begin(kReservedV4), std::end(kReservedV4));
}

// The IPv4 address carried in an IPv6 address of a kind that reaches IPv4
// hosts: IPv4-mapped (::ffff:0:0/96), IPv4-translated (::ffff:0:0:0/96),
// IPv4-compatible (::/96), NAT64 (64:ff9b::/96), local-use NAT64
// (64:ff9b:1::/48, the address in its last 32 bits) and 6to4 (2002::/16).
std::optional<quint32> embeddedV4(const QHostAddress &address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Reads four bytes from offset `at` as a big-endian number, the host-order form QHostAddress
    // takes: 0a 00 00 01 gives 0x0A000001, which is 10.0.0.1.
    const auto word = [&](int at) {
        return (quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16) | (quint32(bytes[at + 2]) << 8) |
               quint32(bytes[at + 3]);
    };
    // The last 32 bits hold the IPv4 address in these forms. Under ::/96 the values 0 and 1 are
    // left out, because :: and ::1 are the unspecified and loopback addresses and are refused by
    // the IPv6 table.
    if (address.isInSubnet(QHostAddress(QStringLiteral("::ffff:0:0")), 96) ||
        address.isInSubnet(QHostAddress(QStringLiteral("::ffff:0:0:0")), 96) ||
        address.isInSubnet(QHostAddress(QStringLiteral("64:ff9b::")), 96) ||
        address.isInSubnet(QHostAddress(QStringLiteral("64:ff9b:1::")), 48) ||
        (address.isInSubnet(QHostAddress(QStringLiteral("::")), 96) && word(12) > 1))
        return word(12);
    // 6to4 puts the IPv4 address right after the 16-bit prefix: 2002:a00:1:: has 0a 00 00 01 in
    // bytes 2 to 5 and so carries 10.0.0.1.
    if (address.isInSubnet(QHostAddress(QStringLiteral("2002::")), 16))
        return word(2);
    return std::nullopt;
}

} // namespace

namespace PublicHost {

const QStringList &privateSuffixes()
{
    // Special-use and reserved top-level names, and the names networks use
    // for their own hosts by custom.
    static const QStringList suffixes{
        QStringLiteral("local"),    QStringLiteral("localhost"), QStringLiteral("localdomain"),
        QStringLiteral("internal"), QStringLiteral("intranet"),  QStringLiteral("lan"),
        QStringLiteral("home"),     QStringLiteral("arpa"),      QStringLiteral("corp"),
        QStringLiteral("mail"),     QStringLiteral("private"),   QStringLiteral("invalid"),
        QStringLiteral("test"),     QStringLiteral("example"),   QStringLiteral("onion"),
        QStringLiteral("alt"),
    };
    return suffixes;
}

// " Example.COM. " becomes "example.com". Only one trailing dot is dropped, so "a.." still ends in
// an empty label and is refused.
std::optional<QString> normalizedName(const QString &host)
{
    QString name = host.trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return std::nullopt;
    // The limits of 253 and 63 apply to the encoded name, so they are checked after the
    // conversion; a non-ASCII label grows when it becomes punycode.
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty() || ace.size() > 253)
        return std::nullopt;
    const QString lower = QString::fromLatin1(ace).toLower();
    for (const QString &label : lower.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63)
            return std::nullopt;
        for (const QChar c : label) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                            c == QLatin1Char('_');
            if (!ok)
                return std::nullopt;
        }
    }
    return lower;
}

bool isAllowedName(const QString &host)
{
    // The host must already be in normalized form: "Example.com" is refused although "example.com"
    // passes. This way the string checked here is exactly the string the caller goes on to use.
    const auto name = normalizedName(host);
    if (!name || *name != host)
        return false;
    // An address written as a name ("10.0.0.1", "[::1]", and the short and
    // numeric IPv4 forms the resolver also accepts, such as "127.1" or "2130706433").
    QHostAddress literal;
    if (literal.setAddress(*name))
        return false;
    const QStringList labels = name->split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    // A last label of digits marks a numeric address form, as in "127.1". The "0x" test below
    // catches hex forms with letters, such as "1.0x1f", where the "f" makes allNumeric false.
    bool allNumeric = true;
    for (const QChar c : labels.last())
        allNumeric = allNumeric && (c.isDigit() || c == QLatin1Char('x'));
    if (allNumeric || labels.last().startsWith(QLatin1String("0x")))
        return false;
    // Only the last label is compared, so a listed word further left, as in "mail.site.com", does
    // not refuse the name.
    for (const QString &suffix : privateSuffixes())
        if (labels.last() == suffix)
            return false;
    return true;
}

bool isPublic(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return isPublicV4(address.toIPv4Address());
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    // A scope id ties the address to one of this machine's network interfaces.
    if (!address.scopeId().isEmpty())
        return false;
    if (const auto v4 = embeddedV4(address))
        return isPublicV4(*v4);
    return !inAny(address, std::begin(kReservedV6), std::end(kReservedV6));
}

QCoro::Task<QList<QHostAddress>> resolve(QString name, Async::CancelToken token)
{
    token.throwIfCancelled();
    struct Lookup {
        QList<QHostAddress> addresses;
        bool done = false;
    };
    // Shared with the callback, so the result outlives this coroutine's frame if the answer comes
    // after a cancellation.
    auto lookup = std::make_shared<Lookup>();
    // The notifier is the answer's receiver: deleting it drops a late answer.
    QPointer<Async::Notifier> notifier = new Async::Notifier();
    const int id = QHostInfo::lookupHost(name, notifier.data(), [lookup, notifier](const QHostInfo &info) {
        // On an error the list stays empty but `done` is still set, so a failed lookup ends the
        // wait and returns no addresses.
        if (info.error() == QHostInfo::NoError)
            lookup->addresses = info.addresses();
        lookup->done = true;
        if (notifier)
            notifier->fire();
    });
    try {
        // An answer that is already in has fired its signal, and waiting for it now would not end.
        if (!lookup->done)
            co_await Async::waitForSignal(notifier.data(), &Async::Notifier::fired, token);
    } catch (...) {
        // Reached when the wait throws, as on cancellation. The lookup is aborted and the receiver
        // released before the exception goes on to the caller.
        QHostInfo::abortHostLookup(id);
        if (notifier)
            notifier->deleteLater();
        throw;
    }
    if (notifier)
        notifier->deleteLater();
    co_return lookup->addresses;
}

} // namespace PublicHost
