/*
 * Turns a search answer into nested optionals: the messages object, its list of matches and the
 * channel of each match. An absent level stays unset, so a reader has to test each level before
 * going deeper.
 */
#include "Services/Slack/SearchResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

namespace {

SearchResponse::Match readMatch(const JSONReader &item)
{
    SearchResponse::Match match;
    match.iid = item.optionalString(QStringLiteral("iid"));
    match.text = item.optionalString(QStringLiteral("text"));
    match.user = item.optionalString(QStringLiteral("user"));
    match.username = item.optionalString(QStringLiteral("username"));
    match.ts = item.optionalString(QStringLiteral("ts"));
    match.permalink = item.optionalString(QStringLiteral("permalink"));
    // A match without a channel object keeps an unset channel, which SlackService::isPublic counts
    // as not public.
    if (const auto channel = item.optional(QStringLiteral("channel"))) {
        SearchResponse::Channel c;
        c.name = channel->optionalString(QStringLiteral("name"));
        c.isChannel = channel->optionalBool(QStringLiteral("is_channel"));
        c.isPrivate = channel->optionalBool(QStringLiteral("is_private"));
        c.isIM = channel->optionalBool(QStringLiteral("is_im"));
        c.isMPIM = channel->optionalBool(QStringLiteral("is_mpim"));
        c.isGroup = channel->optionalBool(QStringLiteral("is_group"));
        match.channel = c;
    }
    return match;
}

} // namespace

SearchResponse SearchResponse::fromJSON(const JSONReader &reader)
{
    SearchResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    if (const auto messages = reader.optional(QStringLiteral("messages"))) {
        Messages m;
        // An absent array leaves matches unset, while an empty one gives an empty list. The order
        // received is kept, because SlackService takes matches from the front up to its limit.
        if (const auto matches = messages->optionalArray(QStringLiteral("matches"))) {
            std::vector<Match> list;
            list.reserve(matches->size());
            for (const auto &item : *matches)
                list.push_back(readMatch(item));
            m.matches = std::move(list);
        }
        answer.messages = std::move(m);
    }
    return answer;
}
} // namespace Slack
