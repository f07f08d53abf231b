/*
 * Checks the texts and choices of the About pane: the update row for each updater status, the note
 * on problem reports, the test report button and the site link. The update row is worked out from
 * a status and a flag for packaged installs, and that flag comes from the program's path. These
 * are plain functions from state to content, so tables of inputs and expected results cover them
 * without a window or a network.
 */
#include "Presentation/AboutPaneContent.h"
#include "Presentation/UpdateStatusContent.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace UpdateStatusContentTestCases {

namespace {

using Status = Updater::Status;
using Kind = Updater::Status::Kind;
using Shape = UpdateStatusContent::Shape;
using Action = UpdateStatusContent::Action;
using Colour = UpdateStatusContent::Colour;

TEST(UpdateStatusContent, EveryStatusHasItsRow)
{
    // The tooltip column only says whether there is one, so its wording can change freely. Shape
    // and action go together here: both buttons and the ready row carry an action, the labels and
    // the progress row carry none.
    const struct {
        Status status;
        Shape shape;
        QString text;
        Colour colour;
        Action action;
        bool tooltip;
    } cases[] = {
        {Status::available("2.4.0"), Shape::button, "Update to 2.4.0", Colour::normal, Action::startUpdate, false},
        {Status::ready("2.4.0"), Shape::readyRow, "Install now", Colour::secondary, Action::installNow, true},
        {Status::of(Kind::idle), Shape::nothing, "", Colour::normal, Action::none, false},
        {Status::of(Kind::checking), Shape::progress, "Checking…", Colour::secondary, Action::none, false},
        {Status::of(Kind::upToDate), Shape::label, "Latest", Colour::success, Action::none, true},
        {Status::of(Kind::failed), Shape::button, "Couldn't check · Retry", Colour::warning, Action::retry, false},
        {Status::of(Kind::notInstalled), Shape::label, "Move to an install folder to get updates", Colour::warning,
         Action::none, true},
    };
    for (const auto &c : cases) {
        const auto row = UpdateStatusContent::row(c.status, false);
        // Names the failing row by its text; the idle row shows up as an empty trace.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(row.shape, c.shape);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.colour, c.colour);
        EXPECT_EQ(row.action, c.action);
        EXPECT_EQ(!row.tooltip.isEmpty(), c.tooltip);
    }
    // A ready update has two texts: the action "Install now" and this detail, which holds the
    // version.
    EXPECT_EQ(UpdateStatusContent::row(Status::ready("2.4.0"), false).detail, "2.4.0 ready · installs when you're free");
}

TEST(UpdateStatusContent, PackagedInstallSaysThePackageManagerBringsUpdates)
{
    // The same status without the flag asks the user to move the app, which would be wrong advice
    // for files owned by a package manager.
    const auto row = UpdateStatusContent::row(Status::of(Kind::notInstalled), true);
    EXPECT_EQ(row.shape, Shape::label);
    EXPECT_EQ(row.text, "Updates come from your package manager");
    EXPECT_EQ(row.action, Action::none);
    // Only the not-installed row depends on where the app came from.
    EXPECT_EQ(UpdateStatusContent::row(Status::of(Kind::upToDate), true),
              UpdateStatusContent::row(Status::of(Kind::upToDate), false));

    // The path is cleaned before it is compared, so /usr/../home/mina counts as /home/mina. The
    // match ends at a directory boundary: /usrlocal begins with the same letters as /usr but is
    // not inside it.
    const std::pair<const char *, bool> paths[] = {
        {"/usr/bin/quorvanta", true},
        {"/usr/lib/x86_64-linux-gnu/quorvanta/quorvanta", true},
        {"/usr/../home/mina/Quorvanta/bin/quorvanta", false},
        {"/usrlocal/bin/quorvanta", false},
        {"/opt/Quorvanta/bin/quorvanta", false},
        {"/media/usb/Quorvanta/bin/quorvanta", false},
    };
    for (const auto &[path, packaged] : paths)
        EXPECT_EQ(UpdateStatusContent::isPackaged(path), packaged) << path;
}

TEST(AboutPaneContent, ReportingNoteAndTestTitleFollowTheState)
{
    // With reporting off, the second argument makes no difference; with it on, false means that
    // the choice waits for the next start.
    EXPECT_EQ(AboutPaneContent::reportingNote(false, true), "Off. Crashes and errors stay in the local log only.");
    EXPECT_EQ(AboutPaneContent::reportingNote(false, false), "Off. Crashes and errors stay in the local log only.");
    EXPECT_EQ(AboutPaneContent::reportingNote(true, true),
              "Helps fix problems quickly. No note, email, or Slack content is sent.");
    EXPECT_EQ(AboutPaneContent::reportingNote(true, false), "Takes effect the next time Quorvanta starts.");
    // Three states in one optional: nothing sent yet, sent, and failed. An empty value must not be
    // read as a failure.
    EXPECT_EQ(AboutPaneContent::testReportTitle(std::nullopt), "Send Test Report");
    EXPECT_EQ(AboutPaneContent::testReportTitle(true), "Test Report Sent");
    EXPECT_EQ(AboutPaneContent::testReportTitle(false), "Couldn't Send");
}

TEST(AboutPaneContent, OnlyAWebAddressMakesTheSiteLink)
{
    EXPECT_EQ(AboutPaneContent::siteLink("https://quorvanta.example/en")->host(), "quorvanta.example");
    EXPECT_EQ(AboutPaneContent::siteLink("not a url"), std::nullopt);
    // This one parses as a URL, so it is the scheme that rules it out. Opening local files from
    // the link must stay impossible.
    EXPECT_EQ(AboutPaneContent::siteLink("file:///etc/passwd"), std::nullopt);
    // With no address configured the pane gets no link, rather than a link to nowhere.
    EXPECT_EQ(AboutPaneContent::siteLink(""), std::nullopt);
}

} // namespace

} // namespace UpdateStatusContentTestCases
