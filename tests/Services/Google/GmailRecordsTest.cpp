/*
 * Checks how Gmail messages are decoded from JSON, how body text is found and converted from its
 * character set, and how email snippets compare, hash and survive a round trip. Stored messages
 * and inline JSON both pass through JSONReader::parse and GmailMessage::fromJSON, and the
 * resulting payload goes to GmailBodyExtractor::find, which walks the parts. Other tests build
 * parts by hand or call decode directly with raw bytes and headers. Faults in the JSON structure
 * must raise a DecodingError with the path to the fault, whereas unusable text falls back or is
 * passed over.
 */
#include "Services/Google/EmailSnippet.h"
#include "Services/Google/GmailBodyExtractor.h"
#include "Services/Google/GmailMessage.h"

#include "testkit/TestEnvironment.h"

#include <QHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

GmailMessage fixtureMessage(const QString &id)
{
    return GmailMessage::fromJSON(JSONReader::parse(QuorvantaTest::readFixture("gmail/messages/" + id + ".json")));
}

// Gives the headers in the form decode takes them: an optional list, where nullopt stands for a
// part that has no headers at all.
std::optional<std::vector<GmailHeader>> contentType(const QString &value)
{
    return std::vector<GmailHeader>{{QStringLiteral("Content-Type"), value}};
}

// Turns the expected exception into a value whose path and kind can be checked. If the JSON
// decodes after all, the test is marked as failed and a placeholder error is returned, so the
// caller's comparison can still run.
DecodingError decodingErrorOf(const QByteArray &json)
{
    try {
        GmailMessage::fromJSON(JSONReader::parse(json));
    } catch (const DecodingError &error) {
        return error;
    }
    ADD_FAILURE() << "decoded: " << json.constData();
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, {});
}

} // namespace

// Mails whose bodies were written in their character set by iconv.
TEST(GmailBodyExtractor, DecodesTheDeclaredCharacterSets)
{
    struct Case {
        const char *id;
        const char *mimeType;
        QString expected;
    };
    // One text serves both Japanese mails, so ISO-2022-JP and Shift_JIS have to lead to identical
    // strings, with the line ends kept as CR LF.
    const QString ja = QStringLiteral("お世話になっております。\r\n来週の打ち合わせの資料をお送りします。\r\n\r\n佐藤\r\n");
    const Case cases[] = {
        {"m-ko-euckr", "text/plain",
         QStringLiteral("안녕하세요, 다음 주 분기 계획 회의 자료를 공유드립니다.\r\n검토 부탁드립니다.\r\n\r\n김민준 드림\r\n")},
        {"m-ko-euckr", "text/html",
         QStringLiteral("<html><body><p>안녕하세요, 다음 주 분기 계획 회의 자료를 공유드립니다.</p><p>김민준 드림</p></body></html>")},
        {"m-ja-iso2022", "text/plain", ja},
        {"m-ja-sjis", "text/plain", ja},
        {"m-zh-gbk", "text/plain", QStringLiteral("您好，附件是下周会议的议程。\r\n请查收。\r\n")},
        {"m-zh-big5", "text/plain", QStringLiteral("您好，附件是下週會議的議程。\r\n請查收。\r\n")},
        {"m-fr-latin1", "text/plain", QStringLiteral("Bonjour, voici l'ordre du jour de la réunion. À bientôt, Élodie\r\n")},
        {"m-win1252", "text/plain",
         QStringLiteral("The budget is \u20ac12,000 \u2014 \u201cfinal\u201d numbers attached.\r\n")},
    };
    for (const auto &c : cases) {
        const auto message = fixtureMessage(QString::fromLatin1(c.id));
        // Has to stop the test here, since the next line dereferences the payload.
        ASSERT_TRUE(message.payload) << c.id;
        EXPECT_EQ(GmailBodyExtractor::find(*message.payload, QString::fromLatin1(c.mimeType)), c.expected)
            << c.id << " " << c.mimeType;
    }
}

// A bounded read decodes only the start of a part's data: whatever the set,
// and wherever the bound cuts a character's bytes, the text is the start of
// the whole part's text, never a fallback to another set.
TEST(GmailBodyExtractor, BoundedFindGivesTheStartOfTheWholeText)
{
    const std::vector<std::pair<const char *, const char *>> parts = {
        {"m-ko-euckr", "text/plain"}, {"m-ko-euckr", "text/html"}, {"m-ja-iso2022", "text/plain"},
        {"m-ja-sjis", "text/plain"},  {"m-zh-gbk", "text/plain"},  {"m-zh-big5", "text/plain"},
        {"m-fr-latin1", "text/plain"}, {"m-win1252", "text/plain"},
    };
    for (const auto &[id, mimeType] : parts) {
        const auto message = fixtureMessage(QString::fromLatin1(id));
        const auto whole = GmailBodyExtractor::find(*message.payload, QString::fromLatin1(mimeType));
        ASSERT_TRUE(whole) << id;
        // The bound counts UTF-16 units, as QString::left does. The loop tries each cut from 0 to
        // one past the end: 0 must give an empty string and not "no match", and a bound beyond the
        // end must give the whole text.
        for (qsizetype units = 0; units <= whole->size() + 1; ++units) {
            const auto start = GmailBodyExtractor::find(*message.payload, QString::fromLatin1(mimeType), units);
            ASSERT_TRUE(start) << id << " " << units;
            EXPECT_EQ(*start, whole->left(units)) << id << " " << mimeType << " " << units;
        }
    }

    // A huge UTF-8 body: each bound, however it falls among a character's
    // three bytes, keeps whole characters only.
    GmailPart part;
    part.mimeType = "text/plain";
    // Makes 700,000 characters of three bytes each, about 2.1 MB. For 1,000 units the first 3,000
    // bytes are enough, and the consecutive bounds 1000 to 1002 fall differently on groups of
    // three.
    const QString text = QStringLiteral("가나다라마바사").repeated(100000);
    part.body = GmailPart::Body{QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding))};
    for (const qsizetype units : {1000, 1001, 1002, 65536})
        EXPECT_EQ(GmailBodyExtractor::find(part, "text/plain", units), text.left(units)) << units;
}

// A message nested hundreds of parts deep reads, and a fault at its bottom
// names the whole way down.
TEST(GmailRecords, DeeplyNestedPartsReadWithTheirPath)
{
    constexpr int depth = 500;
    QByteArray json = R"({"id":"x","payload":)";
    // Each level opens an object and an array, so 500 parts make about 1,000 levels of JSON. The
    // second loop has to close exactly as many, in the order array, then object.
    for (int i = 0; i < depth; ++i)
        json += R"({"mimeType":"multipart/mixed","parts":[)";
    json += R"({"mimeType":"text/plain","body":{"data":"aGk"}})";
    for (int i = 0; i < depth; ++i)
        json += "]}";
    json += "}";
    const auto message = GmailMessage::fromJSON(JSONReader::parse(json));
    EXPECT_EQ(GmailBodyExtractor::find(*message.payload, "text/plain"), QStringLiteral("hi"));

    QByteArray broken = json;
    // Puts a number where the innermost part's text belongs. The expected path is "payload", then
    // ".parts.0" 500 times, then ".body.data", so no level may be lost or shortened.
    broken.replace(R"("data":"aGk")", R"("data":7)");
    QString path = QStringLiteral("payload");
    for (int i = 0; i < depth; ++i)
        path += QStringLiteral(".parts.0");
    EXPECT_EQ(decodingErrorOf(broken).path(), path + QStringLiteral(".body.data"));
}

TEST(GmailBodyExtractor, CharsetParameterRulesAndFallback)
{
    // This byte shows which set was used: it is é in ISO-8859-1, but an incomplete sequence in
    // UTF-8, which decodes to U+FFFD.
    const QByteArray eAcute("\xE9", 1);
    const QString replacement(QChar(0xFFFD));
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<std::vector<GmailHeader>> headers;
        QString expected;
    };
    // Header and parameter names match in any case, but blanks around the equals sign make the
    // parameter unrecognised. A missing, unknown or failing set leads to UTF-8 with replacement
    // characters: B0 begins a two-byte EUC-KR character, so alone it fails there and again in
    // UTF-8. The literal "a\xFF" "b" is split because b is a hex digit and would otherwise join
    // the escape.
    const Case cases[] = {
        {"quoted ISO-8859-1", eAcute, contentType(R"(text/plain; charset="ISO-8859-1")"), QStringLiteral("é")},
        {"capital parameter, unquoted", eAcute, contentType("text/plain; CHARSET=iso-8859-1"), QStringLiteral("é")},
        {"no blank after semicolon", eAcute, contentType("text/plain;charset=iso-8859-1"), QStringLiteral("é")},
        {"header name in any case", eAcute, std::vector<GmailHeader>{{"cOnTeNt-TyPe", "text/plain; charset=latin1"}},
         QStringLiteral("é")},
        {"blanks around equals", eAcute, contentType("text/plain; charset = iso-8859-1"), replacement},
        {"unknown charset", eAcute, contentType("text/plain; charset=x-no-such-set"), replacement},
        {"no charset parameter", eAcute, contentType("text/plain"), replacement},
        {"no headers", eAcute, std::nullopt, replacement},
        {"declared utf-8 with invalid byte", QByteArray("a\xFF" "b", 3), contentType("text/plain; charset=utf-8"),
         QStringLiteral("a\uFFFDb")},
        {"empty data", QByteArray(), contentType("text/plain; charset=EUC-KR"), QString()},
        {"first content-type counts", eAcute,
         std::vector<GmailHeader>{{"Content-Type", "text/plain; charset=iso-8859-1"},
                                  {"Content-Type", "text/plain; charset=utf-8"}},
         QStringLiteral("é")},
        {"invalid EUC-KR falls back to UTF-8", QByteArray("\xB0", 1), contentType("text/plain; charset=EUC-KR"),
         replacement},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GmailBodyExtractor::decode(c.bytes, c.headers), c.expected) << c.name;
}

// A name from the mail reaches ICU's lookup only when it is a plain name:
// with a path in it, the lookup would open files outside ICU's data folder.
TEST(GmailBodyExtractor, OnlyPlainCharsetNamesAreLookedUp)
{
    for (const char *name : {"ISO-8859-1", "euc-kr", "Shift_JIS", "ibm-943_P15A-2003", "x+y:z.1"})
        EXPECT_TRUE(GmailBodyExtractor::isCharsetName(QString::fromLatin1(name))) << name;
    // One character too many: length is limited as well as the characters, and an empty name is
    // refused too.
    const QString tooLong(65, QLatin1Char('a'));
    for (const QString &name : {QStringLiteral("../../../tmp/evil"), QStringLiteral("/tmp/evil.cnv"), QStringLiteral("a\\b"),
                                QStringLiteral("latin\u00e91"), QStringLiteral("utf 8"), QString(), tooLong})
        EXPECT_FALSE(GmailBodyExtractor::isCharsetName(name)) << name.toStdString();
    const QByteArray eAcute("\xE9", 1);
    // Both names end in "latin1", so an é would show that part of the path had been accepted as a
    // set. U+FFFD shows that the whole name was refused and UTF-8 used.
    for (const char *header : {"text/plain; charset=../../../../../../tmp/latin1", "text/plain; charset=/usr/share/x/latin1"})
        EXPECT_EQ(GmailBodyExtractor::decode(eAcute, contentType(header)), QString(QChar(0xFFFD))) << header;
}

TEST(GmailBodyExtractor, FindWalksDepthFirstAndSkipsAttachmentsAndBadData)
{
    // multipart/mixed: an HTML part, then an alternative holding the plain part, then a text attachment.
    const auto nested = fixtureMessage("m-nested");
    EXPECT_EQ(GmailBodyExtractor::find(*nested.payload, "text/plain"), QStringLiteral("plain version\r\n"));
    EXPECT_EQ(GmailBodyExtractor::find(*nested.payload, "text/html"), QStringLiteral("<p>html version</p>"));

    const auto attachmentOnly = fixtureMessage("m-attachment-only");
    // A mail with nothing but an attachment has no body, which is reported as no match and not as
    // an empty text.
    EXPECT_EQ(GmailBodyExtractor::find(*attachmentOnly.payload, "text/plain"), std::nullopt);

    // Data that is not base64 is passed over and the children are searched.
    GmailPart broken;
    broken.mimeType = "TEXT/PLAIN";
    // Five characters cannot be base64, even without padding: after a group of four, a single one
    // carries only six bits, less than a byte.
    broken.body = GmailPart::Body{QStringLiteral("abcde")};
    GmailPart child;
    child.mimeType = "text/plain";
    child.body = GmailPart::Body{QStringLiteral("aGk")}; // "hi" without padding
    broken.parts = std::vector<GmailPart>{child};
    EXPECT_EQ(GmailBodyExtractor::find(broken, "text/plain"), QStringLiteral("hi"));

    // URL-safe alphabet: "-" and "_" stand for "+" and "/".
    EXPECT_EQ(GmailBodyExtractor::base64URLDecode("-_8"), QByteArray("\xFB\xFF", 2));
    // A part without data is not a match.
    GmailPart empty;
    empty.mimeType = "text/plain";
    EXPECT_EQ(GmailBodyExtractor::find(empty, "text/plain"), std::nullopt);
}

TEST(GmailRecords, DecodeStrictly)
{
    const auto ko = fixtureMessage("m-ko-euckr");
    EXPECT_EQ(ko.id, "m-ko-euckr");
    EXPECT_EQ(ko.threadId, "t-m-ko-euckr");
    // Header names are looked up without regard to case.
    EXPECT_EQ(ko.header("SUBJECT"), QStringLiteral("분기 계획 회의 자료"));
    // Fractions of a second are kept.
    EXPECT_EQ(ko.date(), QDateTime::fromMSecsSinceEpoch(1772409600123, Qt::UTC));
    EXPECT_EQ(ko.payload->parts->size(), 2u);

    // Of the message's fields only the id is required here. A missing payload is left empty, and
    // an unreadable internalDate gives no date without failing the message.
    EXPECT_FALSE(GmailMessage::fromJSON(JSONReader::parse(R"({"id":"x"})")).payload);
    EXPECT_EQ(GmailMessage::fromJSON(JSONReader::parse(R"({"id":"x","internalDate":"soon"})")).date(), std::nullopt);
    // Only dates of years 1 to 9999, the ones a record can store.
    const auto dated = [](const char *ms) {
        return GmailMessage::fromJSON(JSONReader::parse(QByteArray(R"({"id":"x","internalDate":")") + ms + "\"}")).date();
    };
    // internalDate is a string of milliseconds since 1970. This is the last millisecond of the
    // year 9999 and one more is refused; the lower end is checked the same way, at the first
    // millisecond of year 1 and the one before it.
    EXPECT_EQ(dated("253402300799999"), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(dated("253402300800000"), std::nullopt);
    EXPECT_EQ(dated("-62135596800000"), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(dated("-62135596800001"), std::nullopt);
    EXPECT_EQ(dated("1e300"), std::nullopt);

    // A header without a value, at any depth, fails the whole message.
    const auto deep = decodingErrorOf(
        R"({"id":"x","payload":{"parts":[{"parts":[{"headers":[{"name":"Content-Type"}]}]}]}})");
    // Array positions appear in the path as plain numbers, so the faulty header can be found among
    // nested parts.
    EXPECT_EQ(deep.path(), "payload.parts.0.parts.0.headers.0.value");
    EXPECT_EQ(decodingErrorOf(R"({"threadId":"t"})").path(), "id");
    EXPECT_EQ(decodingErrorOf(R"({"id":"x","payload":{"body":"text"}})").kind(), DecodingError::Kind::typeMismatch);
}

TEST(GmailRecords, EmailSnippetEqualityHashingAndJSON)
{
    EmailSnippet a{"id1", "t1", "Dana <dana@partner.test>", "Hello", QDateTime::fromMSecsSinceEpoch(1772409600123, Qt::UTC),
                   "Body text"};
    EmailSnippet undated = a;
    undated.date.reset();
    EXPECT_NE(a, undated);
    // Equal hashes would be allowed for unequal values, so this checks something stricter: that
    // the date takes part in the hash.
    EXPECT_NE(qHash(a), qHash(undated));

    const auto json = QJsonDocument(a.toJSON()).toJson();
    // The date has 123 ms, so equality after the round trip also requires the JSON form to keep
    // fractions of a second.
    EXPECT_EQ(EmailSnippet::fromJSON(JSONReader::parse(json)), a);
    // A missing date is written by leaving the key out, and reading has to accept that and give
    // back an equal snippet.
    EXPECT_FALSE(undated.toJSON().contains("date"));
    EXPECT_EQ(EmailSnippet::fromJSON(JSONReader::parse(QJsonDocument(undated.toJSON()).toJson())), undated);

    QHash<EmailSnippet, int> set;
    set.insert(a, 1);
    set.insert(undated, 2);
    set.insert(a, 3);
    // The third insert finds a key equal to the first and replaces its value, so two entries
    // remain: the dated snippet and the undated one.
    EXPECT_EQ(set.size(), 2);
}
