// The AI tab: today's usage from the AI server, and the bound pickers.
#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include "Support/AppSettings.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/AIPane.h"
#include "Views/Shared/MiniSpinner.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

QCoro::Task<ManagedAI::Usage> offline()
{
    // The co_return after it is not reached, but it makes this function a coroutine. The error is
    // therefore kept in the task and thrown where the task is awaited, as with a real failed
    // request, and not at the call.
    throw URLError(URLError::notConnectedToInternet);
    co_return ManagedAI::Usage{};
}

// Joins the pane to a settings file in a temporary folder and to a fake server. Tests change the
// server, the settings or the flags and then read what the pane shows.
class AIPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
    }

    // An empty function means the usage comes from the rig's session, and so from the fake server.
    // The callbacks hold this, so a pane must not outlive the fixture.
    std::unique_ptr<AIPane> make(std::function<QCoro::Task<ManagedAI::Usage>()> usage = {})
    {
        AIPane::Dependencies deps;
        deps.defaults = defaults.get();
        deps.usage = usage ? usage : std::function<QCoro::Task<ManagedAI::Usage>()>([this] { return rig.session.usage(); });
        deps.emailConnected = [this] { return emailConnected; };
        deps.slackConnected = [] { return false; };
        deps.clearPrepNotes = [this] { ++clears; };
        return std::make_unique<AIPane>(nullptr, deps);
    }

    // Declared before the settings that keep their file in it, so it is destroyed after them.
    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    AITestRig rig;
    bool emailConnected = true;
    int clears = 0;
};

TEST_F(AIPaneTest, UsageShowsTheServersFigures)
{
    rig.server.setUsage(12, 3400, 200, 100000);
    auto pane = make();
    EXPECT_FALSE(pane->usageProgress()->isHidden()); // nothing known yet
    await(pane->loadUsage());
    // Of the four figures set above, the first and the third appear here: 12 used out of 200.
    EXPECT_EQ(pane->usageShown(), "12 of 200 requests");
    EXPECT_TRUE(pane->usageProgress()->isHidden());
}

TEST_F(AIPaneTest, FailedLoadKeepsOldFiguresAndLogsOnce)
{
    rig.server.setUsage(12, 3400, 200, 100000);
    auto pane = make();
    await(pane->loadUsage());
    // Starts after the first, successful load, so what it captures belongs to the failing one.
    CapturedLog log;
    rig.server.queueUsage(FakeAIServer::error(500, "server trouble"));
    await(pane->loadUsage());
    // The failure is kept beside the old figures and does not replace them.
    EXPECT_EQ(pane->usageShown(), "12 of 200 requests");
    EXPECT_TRUE(pane->usageError().has_value());
    // Entries have to be flushed before they are read back.
    log.flushed();
    const auto entries = log.withEvent("usage.failed");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::error);
    EXPECT_EQ(entries[0].cat, Log::Category::kavri);
    ASSERT_TRUE(entries[0].fields);
    // The server did answer, with a 500, so this is logged as an error and not marked offline.
    EXPECT_FALSE(entries[0].fields->contains("offline"));

    // The next success replaces the figures.
    rig.server.setUsage(13, 3500, 200, 100000);
    await(pane->loadUsage());
    EXPECT_EQ(pane->usageShown(), "13 of 200 requests");
    EXPECT_FALSE(pane->usageError().has_value());
}

TEST_F(AIPaneTest, OfflineIsAWarningAndShowsTheErrorWithoutFigures)
{
    auto pane = make(&offline);
    CapturedLog log;
    await(pane->loadUsage());
    // No load has succeeded before, so there are no figures to keep and the error text takes their
    // place.
    EXPECT_EQ(pane->usageShown(), URLError(URLError::notConnectedToInternet).description());
    log.flushed();
    const auto entries = log.withEvent("usage.failed");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::warning);
    ASSERT_TRUE(entries[0].fields);
    EXPECT_EQ(entries[0].fields->value("offline"), "true");
}

TEST_F(AIPaneTest, PickersKeepOutsideValuesAndFollowTheConnections)
{
    // 45 days is not among the picker's own choices, so it is added as a sixth entry instead of
    // being changed to a nearby one.
    defaults->set(AppSettings::Key::prepEmailSearchDays, 45);
    defaults->set(AppSettings::Key::kavriModel, "kavri-ultra");
    auto pane = make([] { return offline(); });
    EXPECT_EQ(pane->emailPicker()->count(), 6);
    EXPECT_EQ(pane->emailPicker()->currentText(), "Topic-related, last 45 days");
    EXPECT_TRUE(pane->emailPicker()->isEnabled());
    EXPECT_FALSE(pane->slackPicker()->isEnabled());
    EXPECT_EQ(pane->slackPicker()->toolTip(), "Connect it under Accounts first.");
    // A stored model that the picker does not know leaves nothing selected; the setting itself is
    // not touched by that.
    EXPECT_EQ(pane->modelPicker()->currentIndex(), -1);

    // Sends the signal a user's choice would send. Setting the index from code does not emit
    // activated(), so nothing would be stored.
    emit pane->emailPicker()->activated(1);
    EXPECT_EQ(defaults->integer(AppSettings::Key::prepEmailSearchDays), 14);
    // With 14 stored, the extra entry for 45 has no use any more and the picker is back to five.
    EXPECT_EQ(pane->emailPicker()->count(), 5);
    emit pane->modelPicker()->activated(1);
    EXPECT_EQ(defaults->string(AppSettings::Key::kavriModel), "kavri-pro4");
    EXPECT_EQ(pane->modelPicker()->currentIndex(), 1);
}

TEST_F(AIPaneTest, ClearedUntilTheWindowComesForward)
{
    rig.server.setUsage(1, 1, 200, 1);
    auto pane = make();
    pane->clearButton()->click();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(pane->clearButton()->text(), "Cleared");
    EXPECT_FALSE(pane->clearButton()->isEnabled());
    // Stands for the window coming to the front again, which turns the button back into its usable
    // state.
    pane->cameForward();
    EXPECT_EQ(pane->clearButton()->text(), "Clear Prep Notes");
    EXPECT_TRUE(pane->clearButton()->isEnabled());
    // Coming forward also reloads the usage.
    EXPECT_TRUE(spinUntil([&] { return pane->usage().has_value(); }));
}

} // namespace
