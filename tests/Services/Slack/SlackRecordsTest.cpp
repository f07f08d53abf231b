#include "Services/Slack/SlackAccountInfo.h"
#include "Services/Slack/SlackMessage.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

template <typename T>
T roundTrip(const T &value)
{
    return T::fromJSON(JSONReader::parse(QJsonDocument(value.toJSON()).toJson()));
}

DecodingError decodeFailure(const char *json, bool account)
{
    try {
        if (account)
            SlackAccountInfo::fromJSON(JSONReader::parse(json));
        else
            SlackMessage::fromJSON(JSONReader::parse(json));
    } catch (const DecodingError &error) {
        return error;
    }
    ADD_FAILURE() << "decoded: " << json;
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, {});
}

SlackMessage fullMessage()
{
    return SlackMessage{QStringLiteral("iid-1"), QStringLiteral("Ship it\n@Kim"), QStringLiteral("kim"),
                        QStringLiteral("#launch"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                        QUrl(QStringLiteral("https://acme.slack.com/archives/C1/p1700000000000100"))};
}

} // namespace

TEST(SlackMessageRecord, RoundTripsWithAndWithoutOptionalFields)
{
    const SlackMessage full = fullMessage();
    EXPECT_EQ(roundTrip(full), full);

    SlackMessage bare = full;
    bare.date.reset();
    bare.permalink.reset();
    const QJsonObject json = bare.toJSON();
    EXPECT_EQ(json.keys(), (QStringList{"channel", "id", "text", "user"}));
    EXPECT_EQ(roundTrip(bare), bare);
    EXPECT_NE(bare, full);
}

TEST(SlackMessageRecord, WritesDateAsUtcWholeSecondsAndLinkAsText)
{
    const QJsonObject json = fullMessage().toJSON();
    EXPECT_EQ(json.value("date").toString(), QStringLiteral("2023-11-14T22:13:20Z"));
    EXPECT_EQ(json.value("permalink").toString(),
              QStringLiteral("https://acme.slack.com/archives/C1/p1700000000000100"));
}

TEST(SlackMessageRecord, HashFollowsEquality)
{
    SlackMessage other = fullMessage();
    QSet<SlackMessage> set{fullMessage(), other};
    EXPECT_EQ(set.size(), 1);
    other.permalink.reset();
    set.insert(other);
    EXPECT_EQ(set.size(), 2);
}

TEST(SlackMessageRecord, StrictDecodingNamesThePath)
{
    struct Case {
        const char *json;
        DecodingError::Kind kind;
        const char *path;
    };
    const Case cases[] = {
        {R"({"text":"t","user":"u","channel":"c"})", DecodingError::Kind::keyNotFound, "id"},
        {R"({"id":"1","text":null,"user":"u","channel":"c"})", DecodingError::Kind::valueNotFound, "text"},
        {R"({"id":"1","text":"t","user":7,"channel":"c"})", DecodingError::Kind::typeMismatch, "user"},
        {R"({"id":"1","text":"t","user":"u","channel":"c","date":"yesterday"})", DecodingError::Kind::dataCorrupted, "date"},
        {R"({"id":"1","text":"t","user":"u","channel":"c","permalink":"not a link"})", DecodingError::Kind::dataCorrupted,
         "permalink"},
    };
    for (const auto &c : cases) {
        const DecodingError error = decodeFailure(c.json, false);
        EXPECT_EQ(error.kind(), c.kind) << c.json;
        EXPECT_EQ(error.path(), QString::fromLatin1(c.path)) << c.json;
    }
    // Null optional members read as absent.
    const auto message = SlackMessage::fromJSON(
        JSONReader::parse(R"({"id":"1","text":"t","user":"u","channel":"c","date":null,"permalink":null})"));
    EXPECT_FALSE(message.date);
    EXPECT_FALSE(message.permalink);
}

TEST(SlackAccountInfoRecord, RoundTripsAndLeavesOutAbsentPhoto)
{
    const SlackAccountInfo withPhoto{QStringLiteral("Kim Min"), QStringLiteral("Acme"),
                                     QUrl(QStringLiteral("https://avatars.slack-edge.com/kim_192.png"))};
    EXPECT_EQ(roundTrip(withPhoto), withPhoto);
    EXPECT_EQ(withPhoto.toJSON().value("photoURL").toString(),
              QStringLiteral("https://avatars.slack-edge.com/kim_192.png"));

    const SlackAccountInfo noPhoto{QStringLiteral("Kim Min"), QStringLiteral("Acme"), std::nullopt};
    EXPECT_FALSE(noPhoto.toJSON().contains("photoURL"));
    EXPECT_EQ(roundTrip(noPhoto), noPhoto);
    EXPECT_NE(noPhoto, withPhoto);
    EXPECT_NE(qHash(noPhoto), qHash(withPhoto));
    EXPECT_EQ(qHash(withPhoto), qHash(roundTrip(withPhoto)));
}

TEST(SlackAccountInfoRecord, StrictDecoding)
{
    EXPECT_EQ(decodeFailure(R"({"name":"Kim"})", true).path(), QStringLiteral("team"));
    EXPECT_EQ(decodeFailure(R"({"name":1,"team":"Acme"})", true).kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodeFailure(R"({"name":"Kim","team":"Acme","photoURL":"a b"})", true).kind(),
              DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(SlackAccountInfo::fromJSON(JSONReader::parse(R"({"name":"","team":"","extra":1})")),
              (SlackAccountInfo{QString(), QString(), std::nullopt}));
}
