// The window of "Check for Updates…": what each phase offers, and its keys.
#include "testkit/CapturingReporter.h"

#include "Presentation/UpdateCheckContent.h"
#include "Views/Settings/UpdateCheckWindow.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

using Button = UpdateCheckContent::Button;
using Phase = Updater::UserCheck::Phase;

// The Debian package's copy: it never updates, and a check tells the user so.
class PackagedUpdater : public Updater {
public:
    PackagedUpdater() : Updater(deps()) {}
    static Dependencies deps()
    {
        Dependencies d;
        d.executable = [] { return QStringLiteral("/usr/bin/quorvanta"); };
        d.runningTests = [] { return false; };
        d.scheduledChecks = false;
        return d;
    }
};

TEST(UpdateCheckWindow, OffersTheActionsOfEachPhase)
{
    struct Case {
        Updater::UserCheck check;
        QList<Button> buttons;
        bool spinner;
        bool notes;
    };
    const Case cases[] = {
        {{Phase::checking, {}, {}, {}}, {Button::later}, true, false},
        {{Phase::upToDate, {}, {}, {}}, {Button::ok}, false, false},
        {{Phase::available, QStringLiteral("2.0"), QStringLiteral("<b>Bold</b> notes"), {}},
         {Button::later, Button::installAndRelaunch}, false, true},
        {{Phase::installing, QStringLiteral("2.0"), {}, {}}, {}, true, false},
        {{Phase::failed, {}, {}, QStringLiteral("The update is not signed by Quorvanta.")}, {Button::ok}, false, false},
        {{Phase::doesNotUpdate, {}, {}, QStringLiteral("This copy of Quorvanta is updated by the system's package manager.")},
         {Button::ok}, false, false},
    };
    for (const Case &c : cases) {
        UpdateCheckWindow window(nullptr);
        window.showCheck(c.check);
        EXPECT_EQ(window.content().buttons, c.buttons);
        EXPECT_EQ(window.content().spinner, c.spinner);
        for (Button b : c.buttons)
            ASSERT_NE(window.button(b), nullptr);
        if (!c.buttons.isEmpty()) {
            EXPECT_TRUE(static_cast<QPushButton *>(window.button(c.buttons.last()))->isDefault());
        }
        auto *notes = window.findChild<QTextBrowser *>();
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(!notes->isHidden(), c.notes);
        // Notes from the network are plain text, never markup.
        if (c.notes) {
            EXPECT_EQ(notes->toPlainText(), QStringLiteral("<b>Bold</b> notes"));
        }
    }
    EXPECT_EQ(UpdateCheckContent::of({Phase::available, QStringLiteral("2.0"), {}, {}}, QStringLiteral("1.0")).detail,
              QStringLiteral("Quorvanta 2.0 is available. You have 1.0."));
}

TEST(UpdateCheckWindow, FollowsTheUpdaterAndClosesOnOkOrEscape)
{
    PackagedUpdater updater;
    updater.start();
    UpdateCheckWindow window(&updater);
    updater.checkForUpdates();
    window.present();
    // Said as what is the case, not as a failed check.
    EXPECT_EQ(window.content().title, QStringLiteral("This copy of Quorvanta doesn't update itself"));
    EXPECT_EQ(window.content().detail, QStringLiteral("This copy of Quorvanta is updated by the system's package manager."));
    window.button(Button::ok)->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(updater.userCheck().phase, Phase::none);

    updater.checkForUpdates();
    window.present();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(updater.userCheck().phase, Phase::none);
}

} // namespace
