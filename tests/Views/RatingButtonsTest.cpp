// The thumbs control: one rating per change of choice, the feedback window
// after a thumbs-down, and the caption that goes everywhere after the first rating.
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include "Diagnostics/Feedback.h"
#include "Support/UserDefaults.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/RatingButtons.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace QuorvantaTest;

namespace {

// The feedback presenter is static, so SetUp swaps in one that records its calls and TearDown
// empties it again: the lambda holds this and must not outlive the test. The settings live in a
// temporary directory of their own, so each test starts as if nothing had been rated.
class RatingButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RatingButtons::setFeedbackPresenter([this](const FeedbackContext &context, const QString &prompt) {
            shown.push_back({context, prompt});
        });
    }
    void TearDown() override { RatingButtons::setFeedbackPresenter({}); }

    std::unique_ptr<RatingButtons> make(const QString &identity, bool asks = true)
    {
        auto buttons = std::make_unique<RatingButtons>(
            [this] {
                ++contextCalls;
                return FeedbackContext{QStringLiteral("prep"), {{QStringLiteral("age_min"), QString::number(contextCalls)}}, std::nullopt};
            },
            QStringLiteral("What was off about this prep note?"), identity, asks, nullptr, &defaults);
        buttons->show();
        return buttons;
    }

    // Callers flush the shared log first, so that ratings just made are counted.
    size_t ratings() const { return log.withEvent(QStringLiteral("rating")).size(); }
    static void click(IconButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    TempDir dir;
    // Built from dir's path, so dir has to be declared above it.
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    CapturedLog log;
    int contextCalls = 0;
    std::vector<std::pair<FeedbackContext, QString>> shown;
};

} // namespace

TEST_F(RatingButtonsTest, EachChangeOfChoiceIsOneRatingAndEveryThumbsDownOpensTheWindow)
{
    auto buttons = make(QStringLiteral("m1|1714636800"));
    click(buttons->thumbsUp());
    // The thumb is already chosen, so this click changes nothing and must not be logged as a
    // second rating.
    click(buttons->thumbsUp());
    Log::shared().flush();
    EXPECT_EQ(ratings(), 1u);
    EXPECT_TRUE(buttons->isChosen(true));
    EXPECT_EQ(buttons->thumbsUp()->systemName(), QStringLiteral("hand.thumbsup.fill"));
    EXPECT_TRUE(shown.empty());

    click(buttons->thumbsDown());
    click(buttons->thumbsDown());
    Log::shared().flush();
    EXPECT_EQ(ratings(), 2u);
    EXPECT_FALSE(buttons->isChosen(true));
    EXPECT_TRUE(buttons->isChosen(false));
    EXPECT_EQ(buttons->thumbsUp()->systemName(), QStringLiteral("hand.thumbsup"));
    EXPECT_EQ(buttons->thumbsDown()->systemName(), QStringLiteral("hand.thumbsdown.fill"));
    // The context is read at each tap; with reporting off the window gets no event.
    EXPECT_EQ(contextCalls, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first.feature, QStringLiteral("prep"));
    EXPECT_EQ(shown[0].first.fields.value(QStringLiteral("age_min")), QStringLiteral("2"));
    EXPECT_EQ(shown[0].first.ratingEventID, std::nullopt);
    EXPECT_EQ(shown[0].second, QStringLiteral("What was off about this prep note?"));
    // The first rating is remembered in the settings, which is what keeps the caption away from
    // controls made later.
    EXPECT_TRUE(defaults.boolean(Feedback::hasRatedKey));

    // Back to up: a third rating, and no window.
    click(buttons->thumbsUp());
    Log::shared().flush();
    EXPECT_EQ(ratings(), 3u);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(RatingButtonsTest, ANewOutputShowsBothThumbsEmptyAndCanBeRatedAgain)
{
    auto buttons = make(QStringLiteral("m1|100"));
    click(buttons->thumbsUp());
    // A different identity means a different output in the same control. The choice is forgotten,
    // both in isChosen() and in the button's own checked state.
    buttons->setIdentity(QStringLiteral("m1|200"));
    EXPECT_FALSE(buttons->isChosen(true));
    EXPECT_FALSE(buttons->isChosen(false));
    EXPECT_FALSE(buttons->thumbsUp()->isChecked());
    // The same thumb on the new output is a new rating.
    click(buttons->thumbsUp());
    Log::shared().flush();
    EXPECT_EQ(ratings(), 2u);
    // Keyboard: Space on the focused thumb.
    buttons->thumbsDown()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons->thumbsDown(), Qt::Key_Space);
    EXPECT_TRUE(buttons->isChosen(false));
}

TEST_F(RatingButtonsTest, TheCaptionGoesFromEveryControlAfterTheFirstRating)
{
    // All three share one settings store. The third is told not to ask, so its width of 40 is that
    // of a control without the caption.
    auto asking = make(QStringLiteral("a"));
    auto other = make(QStringLiteral("b"));
    auto silent = make(QStringLiteral("c"), false);
    EXPECT_TRUE(asking->showsCaption());
    EXPECT_TRUE(other->showsCaption());
    EXPECT_FALSE(silent->showsCaption());
    // Taken before any rating, while the caption still adds to the width.
    const int wide = asking->sizeHint().width();
    EXPECT_EQ(silent->sizeHint().width(), 40);

    // Only this control is clicked, yet the caption must also leave the one beside it, and its
    // size hint must shrink with it.
    click(other->thumbsUp());
    EXPECT_FALSE(asking->showsCaption());
    EXPECT_FALSE(other->showsCaption());
    EXPECT_LT(asking->sizeHint().width(), wide);

    // Once rated, a control made later never asks.
    auto later = make(QStringLiteral("d"));
    EXPECT_FALSE(later->showsCaption());
    // Without a caption the thumbs still have to say what they mean, to a screen reader and on
    // hover.
    EXPECT_EQ(asking->thumbsUp()->accessibleName(), QStringLiteral("Helpful"));
    EXPECT_EQ(asking->thumbsDown()->toolTip(), QStringLiteral("Not helpful"));
}
