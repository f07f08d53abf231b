#include "Platform/LinkDetector.h"

#include <QRegularExpression>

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
// brackets that have no opening partner inside the link.
qsizetype trimmedLength(QStringView link)
{
    qsizetype length = link.size();
    while (length > 0) {
        const QChar last = link.at(length - 1);
        if (isTrailingPunctuation(last)) {
            --length;
            continue;
        }
        QChar open;
        if (last == u')')
            open = u'(';
        else if (last == u']')
            open = u'[';
        else if (last == u'}')
            open = u'{';
        else
            break;
        const QStringView head = link.first(length);
        if (head.count(open) >= head.count(last))
            break;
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
