/*
 * Runs tables of input and expected text through three text functions: entity decoding, turning
 * HTML into plain text and cutting the quoted part off a reply. checkAll() does the comparing for
 * the first three tests. The last one feeds the HTML and reply functions inputs of about 100 Ki
 * characters that nearly match their patterns. The tables double as the description of the edge
 * cases, so a changed rule should show up as a changed row.
 */
#include "Support/TextUtils.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace TextUtilsTestCases {

namespace {

struct Case {
    const char *input;
    const char *expected;
};

// Input is decoded as UTF-8 and the result is compared as UTF-8 bytes, so the Korean rows work
// without conversion in the tables. Both are C strings, so a row cannot contain a null character.
void checkAll(const std::vector<Case> &cases, QString (*fn)(const QString &))
{
    for (const Case &c : cases)
        EXPECT_EQ(fn(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected)) << c.input;
}

} // namespace

TEST(TextUtils, DecodeEntities)
{
    // Decoding is a single pass: &amp;amp; becomes &amp; and not a bare ampersand. Only certain
    // spellings count, so &AMP;, &#60; and &eacute; stay as they are while &#39; and &#x27; become
    // an apostrophe.
    checkAll({
                 {"&amp;amp;", "&amp;"},
                 {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
                 {"&AMP; &#60; &eacute;", "&AMP; &#60; &eacute;"},
                 {"a&nbsp;b", "a b"},
                 {"&lt;&gt;&quot;&#39;&#x27;&apos;", "<>\"'''"},
                 {"no entities", "no entities"},
             },
             TextUtils::decodeEntities);
}

TEST(TextUtils, PlainTextFromHTML)
{
    // Tags go before entities are decoded, otherwise the row with &lt;b&gt; would lose its
    // brackets as a tag. Text between a < and a later > counts as a tag, so "a < b and c > d"
    // shrinks to "a d", while an empty <> or an unclosed < stays. Longer runs of line breaks
    // shrink to one empty line.
    checkAll({
                 {"<p>a</p><p>b</p>", "a\nb"},
                 {"a<br><br/><BR /><br>b", "a\n\nb"},
                 {"<script>x</script>y", "y"},
                 {"<SCRIPT type=\"text/javascript\">if (a<b) x();</Script>y<style>p{}</style>z", "yz"},
                 {"&nbsp;&nbsp;a", "a"},
                 {"  plain   text\twith \u00a0 blanks  ", "plain text with blanks"},
                 {"&lt;b&gt;not bold&lt;/b&gt;", "<b>not bold</b>"},
                 {"<a href=\"https://example.com/?a=1&amp;b=2\">link</a>", "link"},
                 {"line one\r\nline two", "line one\nline two"},
                 {"<ul><li>one</li><li>two</li></ul><h2>Head</h2><div>x</div>", "one\ntwo\nHead\nx"},
                 {"a < b and c > d", "a d"},
                 {"1 <> 2", "1 <> 2"},
                 {"unclosed <b tag", "unclosed <b tag"},
                 {"<script>never closed", "never closed"},
                 // An element removed at the very start stays removed when a later opening never closes.
                 {"<style>p{color:red}</style>Agenda <style", "Agenda <style"},
                 {"<p></p>", ""},
                 {"<p>  a  </p>\n\n\n\n<p> b </p>", "a\n\nb"},
             },
             TextUtils::plainText);
}

TEST(TextUtils, StripQuotedReply)
{
    // A reply header cuts from its line onward only at index 3 or later: after a, b and c it cuts,
    // at index 2 it stays. It must open its line, apart from blanks, and a forwarding banner
    // before it keeps the rest of the text. Lines starting with > are dropped wherever they stand.
    checkAll({
                 // The reply line is the third line (index 2): nothing is cut, only quotes dropped.
                 {"Thanks!\n\nOn Mon, Mar 3, 2025 at 9:00 AM Kim <kim@example.com> wrote:\n> earlier\n> text",
                  "Thanks!\n\nOn Mon, Mar 3, 2025 at 9:00 AM Kim <kim@example.com> wrote:"},
                 {"one\ntwo\nthree\nfour\nOn Monday Kim wrote:\nold", "one\ntwo\nthree\nfour"},
                 {"FYI\n\n---------- Forwarded message ---------\nFrom: Kim <kim@example.com>\nbody\nOn Monday Lee wrote:\nolder",
                  "FYI\n\n---------- Forwarded message ---------\nFrom: Kim <kim@example.com>\nbody\nOn Monday Lee wrote:\nolder"},
                 {"a\n  > quoted\n\t>also\nb", "a\nb"},
                 {"From: Kim\nb\nc\nd", "From: Kim\nb\nc\nd"},
                 {"a\nb\nc\nd\nFrom: Kim\ne", "a\nb\nc\nd"},
                 {"a\nb\nc\n-----Original Message-----From here", "a\nb\nc"},
                 {"a\nb\nc\n________", "a\nb\nc"},
                 {"a\nb\nc\n2025년 3월 4일 (화) 오전 9:00, 김철수님이 작성:", "a\nb\nc"},
                 {"a\nb\nc\n--- 전달된 메시지 ---\nFrom: Kim", "a\nb\nc\n--- 전달된 메시지 ---\nFrom: Kim"},
                 {"a\nb\nc\nBegin forwarded message:\nFrom: Kim", "a\nb\nc\nBegin forwarded message:\nFrom: Kim"},
                 // CR LF gives an empty line after each line, and those lines count.
                 {"a\r\nFrom: Kim", "a\n\nFrom: Kim"},
                 {"a\r\nb\r\nFrom: Kim", "a\n\nb\n"},
                 {"a\u2028b\u000bc\u0085d\fFrom: x", "a\nb\nc\nd"},
                 {"", ""},
                 {"trailing\n", "trailing\n"},
                 // Headers and banners in any letter case, after blanks.
                 {"a\nb\nc\non monday kim wrote:\nold", "a\nb\nc"},
                 {"a\nb\nc\n \tfrom: Kim\nold", "a\nb\nc"},
                 {"a\nb\nc\nBEGIN FORWARDED MESSAGE:\nFrom: Kim", "a\nb\nc\nBEGIN FORWARDED MESSAGE:\nFrom: Kim"},
                 {"a\nb\nc\nSaid: On Monday Kim wrote:\nnew", "a\nb\nc\nSaid: On Monday Kim wrote:\nnew"},
             },
             TextUtils::stripQuotedReply);
}

// Long outside text must not drive any pattern into runaway backtracking:
// these finish at once; a quadratic or exponential pattern would not.
TEST(TextUtils, LongHostileTextStaysFast)
{
    // The repeat counts divide by the length of the piece, so <script is repeated 102400 / 7 =
    // 14628 times, and most inputs end up close to the same size.
    const qsizetype size = 100 * 1024;
    const std::vector<QString> inputs = {
        QString(size, u'<'),
        QStringLiteral("<script").repeated(size / 7),
        QStringLiteral("<style>").repeated(size / 7),
        QStringLiteral("<br").repeated(size / 3) + QString(size, u' '),
        QString(size, u' ') + QStringLiteral("x"),
        QStringLiteral(" \n").repeated(size / 2),
        QStringLiteral("&amp;").repeated(size / 5),
    };
    for (const QString &input : inputs) {
        const QString out = TextUtils::plainText(input);
        // No time is measured; a runaway pattern would show as a test that does not finish. The
        // length check only rules out output that grows.
        EXPECT_LE(out.size(), input.size());
    }
    EXPECT_EQ(TextUtils::plainText(QString(size, u'<')), QString(size, u'<'));

    // The long line sits at index 3, where a real header would cut, so the patterns do have to try
    // it. The first one, for example, ends in wrote without the colon and must come back
    // unchanged.
    const std::vector<QString> bodies = {
        QStringLiteral("a\nb\nc\nOn ") + QString(size, u'x') + QStringLiteral(" wrote"),
        QStringLiteral("a\nb\nc\n") + QString(size, u'-') + QStringLiteral(" Forwarded"),
        QStringLiteral("a\nb\nc\n2025") + QStringLiteral("작성").repeated(size / 2),
        QStringLiteral("a\nb\nc\n") + QString(size, u'_') + QStringLiteral("x"),
    };
    for (const QString &body : bodies)
        EXPECT_EQ(TextUtils::stripQuotedReply(body), body);
}

} // namespace TextUtilsTestCases
