/*
 * Checks which part of a text LinkDetector takes as its first link and which URL it makes of it.
 * Both tests go through first(), which folds start, length and URL into one string, so that a
 * table row can state the whole result; the second test feeds in texts of about 100,000
 * characters.
 */
#include "Platform/LinkDetector.h"

#include <gtest/gtest.h>

namespace {

// "start:length url" of the first link, or "-".
QString first(const QString &text)
{
    // A match may carry no URL, which shows as "(none)" and so stays distinct from "-", no match
    // at all.
    const auto match = LinkDetector::firstMatch(text);
    if (!match)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2 %3")
        .arg(match->start)
        .arg(match->length)
        .arg(match->url ? match->url->toString(QUrl::FullyEncoded) : QStringLiteral("(none)"));
}

} // namespace

TEST(LinkDetector, RecognisedLinks)
{
    // Start and length count QString's UTF-16 units, not bytes: the three Hangul syllables before
    // a link give start 3. They also measure the text as typed, so the link ending in three
    // syllables has length 35 although its encoded URL is longer.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"https://naver.me/abc", "0:20 https://naver.me/abc"},
        {"see https://example.com/a.", "4:21 https://example.com/a"},
        {"(https://example.com/a_(b)) end", "1:25 https://example.com/a_(b)"},
        {"[https://example.com/x]", "1:21 https://example.com/x"},
        {"ftp://files.example.com/f", "0:25 ftp://files.example.com/f"},
        {"mailto:kim@example.com, then", "0:22 mailto:kim@example.com"},
        {"Write to kim.lee+cal@mail.example.co.kr!", "9:30 mailto:kim.lee+cal@mail.example.co.kr"},
        {"map.naver.com/p/1 lobby", "0:17 http://map.naver.com/p/1"},
        {"example.com:8080/x", "0:18 http://example.com:8080/x"},
        {"회의실https://naver.me/x", "3:18 https://naver.me/x"},
        {"https://map.naver.com/v5/search/강남역", "0:35 https://map.naver.com/v5/search/%EA%B0%95%EB%82%A8%EC%97%AD"},
        {"<https://example.com/q?a=1&b=2>", "1:29 https://example.com/q?a=1&b=2"},
        // Not links.
        {"example.com", "-"},
        {"Room 4.12, building 3", "-"},
        {"kim@localhost", "-"},
        {"", "-"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(first(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(LinkDetector, LongHostileText)
{
    const qsizetype size = 100 * 1024;
    const std::vector<QString> texts = {
        QStringLiteral("a.").repeated(size / 2),
        QStringLiteral("a@").repeated(size / 2),
        QStringLiteral("a.b@c").repeated(size / 5),
        QStringLiteral("ab1.").repeated(size / 4) + QStringLiteral("x"),
        QStringLiteral("x:").repeated(size / 2),
        QStringLiteral("1.2.3").repeated(size / 5) + QStringLiteral("/"),
    };
    for (const QString &text : texts)
        EXPECT_EQ(first(text), QStringLiteral("-")) << text.left(20).toStdString();

    // Closing brackets without partners after a link are trimmed one by one.
    EXPECT_EQ(first(QStringLiteral("https://a.com/") + QString(size, u')')), QStringLiteral("0:14 https://a.com/"));
    // The first closing bracket pairs with the open one and stays, giving 14 + 2 = 16 characters;
    // the dots and brackets after it are all trimmed.
    EXPECT_EQ(first(QStringLiteral("https://a.com/(") + QStringLiteral(").").repeated(size / 2)),
              QStringLiteral("0:16 https://a.com/()"));
}
