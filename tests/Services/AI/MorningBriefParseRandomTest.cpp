// The lenient reading of the model's answer must end, without a crash, on
// anything a model or a broken connection can produce. Seeded random answers
// (mutated JSON, truncations, invalid UTF-8, deep nesting, huge numbers) and a
// few very large answers; every outcome must keep the parse's own promises.

#include "Services/AI/MorningBriefService.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace MorningBriefParseRandomTestCases {

using namespace Qt::StringLiterals;
using namespace MorningBriefService;

namespace {

std::vector<Meeting> tenMeetings()
{
    std::vector<Meeting> out;
    for (int i = 1; i <= 10; ++i) {
        Meeting meeting;
        meeting.id = u"m%1"_s.arg(i);
        meeting.title = meeting.id;
        meeting.start = QDateTime::fromSecsSinceEpoch(1772409600 + i * 3600, Qt::UTC);
        meeting.end = meeting.start.addSecs(1800);
        out.push_back(meeting);
    }
    return out;
}

void checkOutcome(const QString &answer, const std::vector<Meeting> &meetings)
{
    const Parsed parsed = parse(answer);
    ASSERT_NE(parsed.summary.has_value(), parsed.failure.has_value());
    if (parsed.summary) {
        EXPECT_FALSE(parsed.summary->isEmpty());
        EXPECT_EQ(*parsed.summary, parsed.summary->trimmed());
    } else {
        const QString why = *parsed.failure;
        EXPECT_TRUE(why == u"no_json"_s || why == u"invalid_json"_s || why == u"no_summary"_s) << why.toStdString();
        if (why != u"no_summary"_s) {
            EXPECT_TRUE(parsed.focus.empty());
        }
    }
    const auto focus = focusItems(parsed.focus, meetings);
    ASSERT_LE(focus.size(), 3u);
    for (const auto &item : focus) {
        EXPECT_EQ(item.meetingID.has_value(), item.time.has_value());
        if (item.meetingID) {
            const bool known = std::any_of(meetings.begin(), meetings.end(),
                                           [&](const Meeting &m) { return m.id == *item.meetingID; });
            EXPECT_TRUE(known);
        }
    }
}

const char *const seeds[] = {
    R"({"summary": "A busy morning around the renewal.", "focus": [{"text": "Bring the quote", "meeting": 2}, "Rest"]})",
    R"(Sure! {"summary":"Calm.","focus":[{"text":"a","meeting":"3"},],} Bye)",
    R"({"summary": "x", "focus": [{"text": "t", "meeting": 1e300}, {"text": "u", "meeting": -4}]})",
    R"({"summary": "본인의 하루", "focus": ["독자님 준비", {"meeting": 99999999999999999999}]})",
    R"({"focus": [[[[{"text": "deep"}]]]], "summary": null})",
    "{}",
    "no json at all",
};

const std::string tokens[] = {
    "{", "}", "[", "]", ",", ":", "\"", "\\", "\n", "\r", " ", "\t", "1e308", "-1e308", "1e309", "NaN", "Infinity",
    "-0", "0.5", "18446744073709551616", "\"meeting\"", "\"text\"", "\"summary\"", "\"focus\"", "null", "true",
    "\xff", "\xc3\x28", "\xed\xa0\x80", "\xf0\x9f\x98", "\xe2\x80\xa8", "\\u0000", "\\ud800", "독자", "you",
};

QByteArray mutate(QByteArray input, std::mt19937 &random)
{
    std::uniform_int_distribution<int> choice(0, 5);
    const int steps = std::uniform_int_distribution<int>(1, 8)(random);
    for (int s = 0; s < steps; ++s) {
        const qsizetype size = input.size();
        auto position = [&] { return std::uniform_int_distribution<qsizetype>(0, size)(random); };
        switch (choice(random)) {
        case 0: // truncate
            input.truncate(position());
            break;
        case 1: { // insert a token
            const auto &token = tokens[std::uniform_int_distribution<size_t>(0, std::size(tokens) - 1)(random)];
            input.insert(position(), token.data(), static_cast<qsizetype>(token.size()));
            break;
        }
        case 2: // random byte
            if (size > 0)
                input[std::uniform_int_distribution<qsizetype>(0, size - 1)(random)] =
                    static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
            break;
        case 3: { // delete a span
            const qsizetype from = position();
            input.remove(from, std::uniform_int_distribution<qsizetype>(0, 16)(random));
            break;
        }
        case 4: { // duplicate a span
            const qsizetype from = position();
            const QByteArray span = input.mid(from, std::uniform_int_distribution<qsizetype>(0, 64)(random));
            input.insert(position(), span);
            break;
        }
        case 5: { // wrap in nesting
            const int depth = std::uniform_int_distribution<int>(1, 3000)(random);
            const bool array = random() % 2;
            input = QByteArray(depth, array ? '[' : '{') + input + QByteArray(depth, array ? ']' : '}');
            break;
        }
        }
    }
    return input;
}

} // namespace

TEST(MorningBriefParseRandom, SeededMutationsNeverBreakTheParse)
{
    const std::vector<Meeting> meetings = tenMeetings();
    std::mt19937 random(20260303);
    for (int i = 0; i < 3000; ++i) {
        const char *seed = seeds[static_cast<size_t>(i) % std::size(seeds)];
        const QByteArray bytes = mutate(QByteArray(seed), random);
        SCOPED_TRACE(i);
        checkOutcome(QString::fromUtf8(bytes), meetings);
        if (HasFatalFailure())
            return;
    }
}

TEST(MorningBriefParseRandom, LargeAndPathologicalAnswers)
{
    const std::vector<Meeting> meetings = tenMeetings();
    const QByteArray megabyte(1024 * 1024, 'x');
    const QByteArray answers[] = {
        // A one-megabyte summary.
        "{\"summary\": \"" + megabyte + "\", \"focus\": [\"a\", \"b\", \"c\", \"d\"]}",
        // A megabyte of prose with braces at both ends only.
        "{" + megabyte + "}",
        // A megabyte of opening braces, and of closing ones.
        QByteArray(1024 * 1024, '{'),
        QByteArray(1024 * 1024, '}'),
        "{" + QByteArray(1024 * 1024, '[') + "}",
        // Commas and blanks that the trailing-comma repair has to walk.
        "{\"summary\": \"s\"" + QByteArray(512 * 1024, ',') + QByteArray(512 * 1024, ' ') + "}",
        // A megabyte of invalid UTF-8 inside the braces.
        "{\"summary\": \"" + QByteArray(1024 * 1024, '\xff') + "\"}",
        // Ten thousand focus entries with huge numbers.
        [] {
            QByteArray list;
            for (int i = 0; i < 10000; ++i)
                list += "{\"text\": \"t\", \"meeting\": " + QByteArray::number(i % 2 ? 1e300 : -1e300) + "},";
            return "{\"summary\": \"s\", \"focus\": [" + list + "]}";
        }(),
    };
    for (const QByteArray &answer : answers)
        checkOutcome(QString::fromUtf8(answer), meetings);

    // A megabyte summary comes back whole.
    EXPECT_EQ(parse(QString::fromUtf8("{\"summary\": \"" + megabyte + "\"}")).summary, QString::fromLatin1(megabyte));
}

} // namespace MorningBriefParseRandomTestCases
