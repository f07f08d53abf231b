#include "Platform/LinkDetector.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace LinkDetector {

namespace {

const QRegularExpression &pattern()
{
    // ASCII classes throughout: host names and schemes are ASCII here, and
    // letters of other scripts may touch a link directly ("회의실https://...").
    static const QRegularExpression re(QStringLiteral(
        R"((?<![A-Za-z0-9._%+\-@]))"
        R"((?:(?<scheme>[A-Za-z][A-Za-z0-9+.\-]*://[^\s<>"]+))"
        R"(|(?<mailto>mailto:[^\s<>"]+))"
        R"(|(?<email>[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}(?![A-Za-z0-9\-])))"
        R"(|(?<host>(?:[A-Za-z0-9\-]+\.)+[A-Za-z]{2,}(?::[0-9]{1,5})?/[^\s<>"]*)))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ';': case ':': case '!': case '?': case '\'': case '"':
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E:
        return true;
    default:
        return false;
    }
}

// The length of the link without trailing punctuation and without closing
// brackets that have no opening partner inside the link. The bracket counts
// are made once and kept up to date while trimming, so a link followed by a
// long run of closing brackets costs linear time.
qsizetype trimmedLength(QStringView link)
{
    constexpr std::array<char16_t, 3> opening = {u'(', u'[', u'{'};
    constexpr std::array<char16_t, 3> closing = {u')', u']', u'}'};
    std::array<qsizetype, 3> opens{};
    std::array<qsizetype, 3> closes{};
    for (const QChar c : link) {
        for (std::size_t k = 0; k < opening.size(); ++k) {
            if (c == opening[k])
                ++opens[k];
            else if (c == closing[k])
                ++closes[k];
        }
    }

    qsizetype length = link.size();
    while (length > 0) {
        const QChar last = link.at(length - 1);
        if (isTrailingPunctuation(last)) {
            --length;
            continue;
        }
        const auto kind = std::find(closing.begin(), closing.end(), last.unicode());
        if (kind == closing.end())
            break;
        const std::size_t k = std::size_t(kind - closing.begin());
        if (opens[k] >= closes[k])
            break;
        --closes[k];
        --length;
    }
    return length;
}

} // namespace

std::optional<Match> firstMatch(const QString &text)
{
    const QRegularExpressionMatch found = pattern().match(text);
    if (!found.hasMatch())
        return std::nullopt;

    Match match;
    match.start = found.capturedStart();
    const QStringView matched = found.capturedView();
    if (found.capturedLength(QStringLiteral("email")) > 0) {
        match.length = matched.size();
        const QUrl url(QStringLiteral("mailto:") + matched.toString(), QUrl::TolerantMode);
        if (url.isValid())
            match.url = url;
        return match;
    }

    match.length = trimmedLength(matched);
    QString linkText = matched.first(match.length).toString();
    if (found.capturedLength(QStringLiteral("host")) > 0)
        linkText.prepend(QStringLiteral("http://"));
    const QUrl url(linkText, QUrl::TolerantMode);
    if (url.isValid() && !url.isEmpty())
        match.url = url;
    return match;
}

} // namespace LinkDetector
