#pragma once

namespace QuorvantaTest {
class E2EWorld;
}

// The sample working day of the demo, played by the fake servers of an
// E2EWorld: a meeting under way, a design review a few minutes ahead with a
// join link (prepared at once, its alert due soon), free time, a lunch and a
// customer visit too far apart to travel between in time, an afternoon call;
// earlier meetings with the same people, a mailbox with their recent mail, the
// colleagues in the directory and in Slack (with the names they go by); and
// the AI server's prep notes, people briefs, daily brief and search answers
// for them, its usage counted against a daily allowance. Times are placed in
// the world's zone, where it is mid-morning.
namespace DemoDay {

// Titles of the day's meetings, in order.
inline constexpr const char *standup = "Team standup";
inline constexpr const char *productSync = "Product sync";
inline constexpr const char *designReview = "Design review with Dana";
inline constexpr const char *lunch = "Lunch with Priya";
inline constexpr const char *customerVisit = "Customer visit: Northwind";
inline constexpr const char *hiringSync = "Hiring sync";

void furnish(QuorvantaTest::E2EWorld &world);

} // namespace DemoDay
