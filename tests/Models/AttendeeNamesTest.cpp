/*
 * Checks the names shown for attendees: full and short names, names derived from an address when
 * none is given, and the one-line summary of several people. The tables feed AttendeeNames
 * directly. The Korean test also installs a translator, which is shared by the whole application
 * and must be removed again.
 */
#include "Models/AttendeeNames.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Leaving out the name makes the attendee fall back to a name made from the address.
Attendee person(const QString &email, std::optional<QString> name = std::nullopt)
{
    Attendee a;
    a.email = email;
    a.name = std::move(name);
    return a;
}

} // namespace

TEST(AttendeeNames, NamesFromAddresses)
{
    struct Case {
        QString email;
        QString full;
        QString first;
    };
    // The part before the @ is split at dots, hyphens, underscores and plus signs, and each piece
    // gets a capital first letter with the rest untouched: "mary_o+work" becomes "Mary O Work",
    // and "JOHN" stays. Capitalizing ß yields two letters, hence "SStrauss". If no piece is left,
    // as in "@@", the input comes back unchanged.
    const std::vector<Case> cases = {
        {"jane.doe-smith@example.com", "Jane Doe Smith", "Jane"},
        {"JOHN.smith@example.com", "JOHN Smith", "JOHN"},
        {"mary_o+work@example.com", "Mary O Work", "Mary"},
        {"@@kim@example.com", "Kim", "Kim"},
        {"...@example.com", "...@example.com", "...@example.com"},
        {"", "", ""},
        {"@@", "@@", "@@"},
        {"no-domain", "No Domain", "No"},
        {"éva.ßtrauss@example.com", "Éva SStrauss", "Éva"},
        {"민지.김@example.com", "민지 김", "민지"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        EXPECT_EQ(AttendeeNames::emailName(c.email, false), c.full);
        EXPECT_EQ(AttendeeNames::emailName(c.email, true), c.first);
    }
}

TEST(AttendeeNames, FullAndShortNames)
{
    struct Case {
        Attendee attendee;
        QString full;
        QString shortName;
    };
    // Outer blanks are trimmed, and a blank name counts as none. Short names stop at a space or
    // tab, but names in Korean, Chinese or Japanese script stay whole, even when mixed with Latin
    // letters.
    const std::vector<Case> cases = {
        {person("jd@example.com", "  Jane Doe \n"), "Jane Doe", "Jane"},
        {person("jane.doe@example.com", "   "), "Jane Doe", "Jane"},
        {person("jane.doe@example.com"), "Jane Doe", "Jane"},
        {person("x@example.com", "Jane\tDoe"), "Jane\tDoe", "Jane"},
        // Line breaks inside a name do not cut it.
        {person("x@example.com", "Jane\nDoe Roe"), "Jane\nDoe Roe", "Jane\nDoe"},
        {person("x@example.com", "김 민지"), "김 민지", "김 민지"},
        {person("x@example.com", "山田 太郎"), "山田 太郎", "山田 太郎"},
        {person("x@example.com", "さくら Tanaka"), "さくら Tanaka", "さくら Tanaka"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attendee.name.value_or("(none)").toStdString());
        EXPECT_EQ(AttendeeNames::fullName(c.attendee), c.full);
        EXPECT_EQ(AttendeeNames::shortName(c.attendee), c.shortName);
    }
}

TEST(AttendeeNames, Summary)
{
    const std::vector<Attendee> five = {person("a@x.com", "Jane Doe"), person("b@x.com", "Bob Roe"), person("c@x.com", "Ann Lee"),
                                        person("d@x.com", "Kim Park"), person("e@x.com", "Lee Min")};
    // The number is what the limit leaves out: 5 people - 2 shown = 3.
    EXPECT_EQ(AttendeeNames::summary(five, 2), "Jane, Bob +3");
    EXPECT_EQ(AttendeeNames::summary(five, 3), "Jane, Bob, Ann +2");
    EXPECT_EQ(AttendeeNames::summary(five, 5), "Jane, Bob, Ann, Kim, Lee");
    EXPECT_EQ(AttendeeNames::summary({five[0], five[1]}, 2), "Jane, Bob");
    // A single person has room for the full name; several are shown by their short names.
    EXPECT_EQ(AttendeeNames::summary({five[0]}, 2), "Jane Doe");
    EXPECT_EQ(AttendeeNames::summary({person("x@x.com", "김 민지"), five[1], five[2]}, 2), "김 민지, Bob +1");
    // Nobody to name gives no value rather than an empty text.
    EXPECT_EQ(AttendeeNames::summary({}, 2), std::nullopt);
}

TEST(AttendeeNames, SummaryCountInKorean)
{
    QTranslator korean;
    // Fatal, so that a missing translation stops the test before anything is installed.
    ASSERT_TRUE(korean.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    QCoreApplication::installTranslator(&korean);
    const auto line = AttendeeNames::summary({person("a@x.com", "Jane Doe"), person("b@x.com", "김 민지"), person("c@x.com")}, 2);
    // Removed before the check, so that the tests that follow in this process see English texts
    // again whatever the result.
    QCoreApplication::removeTranslator(&korean);
    EXPECT_EQ(line, "Jane, 김 민지 외 1명");
}
