/*
 * Pins what the AI settings pane shows for given settings: the model and search-day choices,
 * whether mail counts as connected, and how a failed usage request is logged and worded. Each
 * function is called directly with plain values, so no window or network is needed.
 */
#include "Presentation/AIPaneContent.h"

#include "Auth/GoogleAuth.h"
#include "Services/AI/ManagedAI.h"
#include "Support/URLError.h"

#include <gtest/gtest.h>

namespace {

TEST(AIPaneContent, ModelChoicesMarkTheDefault)
{
    const auto choices = AIPaneContent::modelChoices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0], (AIPaneContent::ModelChoice{"kavri-mini4", "Kavri Mini 4 (default)"}));
    EXPECT_EQ(choices[1], (AIPaneContent::ModelChoice{"kavri-pro4", "Kavri Pro 4"}));
    EXPECT_EQ(AIPaneContent::modelIndex("kavri-pro4"), 1);
    // An unknown model gives no index instead of 0, which would pass it off as the default.
    EXPECT_EQ(AIPaneContent::modelIndex("kavri-ultra"), std::nullopt);
}

TEST(AIPaneContent, SearchDaysKeepAStoredValueOutsideTheList)
{
    // 45 is not a standard choice, so it is appended at the end and not sorted in; 14 is already
    // listed and must not appear twice.
    EXPECT_EQ(AIPaneContent::searchDayChoices(45), (QList<int>{7, 14, 30, 60, 90, 45}));
    EXPECT_EQ(AIPaneContent::searchDayChoices(14), (QList<int>{7, 14, 30, 60, 90}));
    EXPECT_EQ(AIPaneContent::searchDayLabel(30), "Topic-related, last 30 days");
}

TEST(AIPaneContent, MailSearchNeedsTheMailReadingScope)
{
    EXPECT_TRUE(AIPaneContent::emailConnected(true, {GoogleAuth::calendarScope, GoogleAuth::gmailScope}));
    EXPECT_FALSE(AIPaneContent::emailConnected(true, {GoogleAuth::calendarScope}));
    EXPECT_FALSE(AIPaneContent::emailConnected(false, {GoogleAuth::gmailScope}));
}

TEST(AIPaneContent, UsageFailureIsAWarningWithOfflineOnlyWithoutNetwork)
{
    // make_exception_ptr wraps the error without a throw, in the form a caught failure would have.
    const auto offline = AIPaneContent::usageFailure(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
    EXPECT_EQ(offline.level, Log::Level::warning);
    EXPECT_EQ(offline.fields.value("offline"), true);
    EXPECT_FALSE(offline.message.isEmpty());

    const auto refused = AIPaneContent::usageFailure(std::make_exception_ptr(ManagedAI::ManagedError::notAvailable()));
    EXPECT_EQ(refused.level, Log::Level::error);
    // The key must be absent, not merely false, when the network was not the cause.
    EXPECT_FALSE(refused.fields.contains("offline"));
    EXPECT_EQ(refused.message, ManagedAI::ManagedError::notAvailable().description());
    EXPECT_EQ(refused.fields.value("error.type"), "QuorvantaKit.ManagedAI.ManagedError");
}

} // namespace
