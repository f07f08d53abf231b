// The feedback window against the fake report endpoint and a fake mail
// program: screenshots by drop, paste and file (with their limits), what the
// endpoint receives, the mail road when it refuses, and what happens to a
// window that is replaced or closed with text in it.
#include "ActiveWindow.h"

#include "Diagnostics/ReportingTestSupport.h"
#include "testkit/FakeMailOpener.h"

#include "Diagnostics/Feedback.h"
#include "Diagnostics/FeedbackImage.h"
#include "Support/AppInfo.h"
#include "Views/Feedback/FeedbackMessageEditor.h"
#include "Views/Feedback/FeedbackView.h"
#include "Views/Feedback/FeedbackWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QJsonArray>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace QuorvantaTest;
using Phase = FeedbackView::Phase;

namespace {

// Each test drives one controller, whose clock, mail program, address and file picker are all
// replaced. open() shows a window and returns its view. Tests act on that view through clicks,
// keys, drops or the clipboard, then read the outcome from the view's phase, the fake server, the
// fake mail program or the log. Reporting is off until a test calls startReporting(), and that
// choice decides whether a send goes to the endpoint or to mail. Image reading and delivery finish
// later, so tests wait with spinUntil before checking them.
class FeedbackWindow : public ReportingFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the log and the clock handed out below come from it.
        ReportingFixture::SetUp();
        Feedback::setLogForTesting(log.get());
        AppInfo::overrideInfoForTesting(QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2")},
                                                    {QStringLiteral("CFBundleVersion"), QStringLiteral("57")},
                                                    {QStringLiteral("QVFeedbackEmail"), QStringLiteral("feedback@example.com")}});
        FeedbackWindowController::Dependencies deps;
        deps.clock = clock;
        deps.mail = mail;
        // The callbacks read the fixture's members when they are called, so a test can still
        // change email or chosen after SetUp, before the window asks for them.
        deps.email = [this] { return email; };
        deps.deliveryWait = 10s;
        deps.chooseFiles = [this](QWidget *) { return chosen; };
        deps.log = log.get();
        controller = std::make_unique<FeedbackWindowController>(deps);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the controller holds a raw pointer to the log and callbacks into
        // this fixture, so it goes before the log is detached and the base fixture is torn down.
        // The clipboard and the app info are process-wide and would otherwise carry over into the
        // next test.
        controller.reset();
        QApplication::clipboard()->clear();
        Feedback::setLogForTesting(nullptr);
        Feedback::resetForTesting();
        AppInfo::overrideInfoForTesting(std::nullopt);
        ReportingFixture::TearDown();
    }

    // Opening while another window is up replaces that window, so tests use the newly returned
    // view from then on. The default context is "prep" with no details and no event id. The window
    // is made active here because keyboard focus depends on it.
    FeedbackView *open(const FeedbackContext &context = {QStringLiteral("prep"), {}, std::nullopt},
                       std::optional<QString> prompt = std::nullopt)
    {
        controller->show(context, prompt);
        QApplication::setActiveWindow(controller->window());
        return controller->view();
    }

    // An image file of the given size in the test folder.
    QString imageFile(const QString &name, QSize size = QSize(320, 200), const char *format = "PNG")
    {
        // The format argument decides the encoding, not the file name, so a JPEG needs "JPG"
        // passed as well as a matching name.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // The caller owns the result: drop() deletes it after the event, while the clipboard takes
    // ownership of what it is given.
    static QMimeData *files(const QStringList &paths)
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }

    static void drop(QWidget *target, QMimeData *data)
    {
        // Straight to the widget's handler: the application routes drops only during a real drag.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // event() is protected in QWidget but public in QObject. The cast makes the call legal,
        // and virtual dispatch still reaches the widget's own handler. The data is deleted as soon
        // as the handler returns, so a widget must take the paths out during the event.
        static_cast<QObject *>(target)->event(&event);
        delete data;
    }

    // Flushes first, so that entries still waiting to be written are in the file when it is read.
    // The file is not emptied between calls, so a count covers the test so far, not just the
    // latest window.
    std::vector<Log::Entry> logged(const QString &event)
    {
        log->flush();
        return entriesWithEvent(readLogEntries(log->currentFilePath()), event);
    }

    // An entry without fields, or without this one, gives an empty string, so a missing field
    // shows up as a failed comparison and not as a crash.
    static QString field(const Log::Entry &entry, const char *name)
    {
        return entry.fields.value_or(QMap<QString, QString>()).value(QString::fromLatin1(name));
    }

    // Types into the message field as the user would.
    static void type(FeedbackView *view, const QString &text)
    {
        view->editor()->setFocus();
        QTest::keyClicks(view->editor(), text);
    }

    // Shared with the controller, so tests can set how it answers and read what it was asked to
    // open.
    std::shared_ptr<FakeMailOpener> mail = std::make_shared<FakeMailOpener>();
    // Clearing this before open() stands for a user whose address is not known; the window then
    // has no email toggle.
    std::optional<QString> email = QStringLiteral("mina@example.com");
    // What the file picker "returns"; set it before clicking the add button.
    QStringList chosen;
    std::unique_ptr<FeedbackWindowController> controller;
};

// Covers the limit of five from both sides: seven files fill the strip, and removing one makes
// room again.
TEST_F(FeedbackWindow, DroppingSevenImagesKeepsFiveShowsTheNoticeAndDecodesNoMore)
{
    ASSERT_TRUE(startReporting());
    FeedbackView *view = open();
    QStringList paths;
    for (int i = 1; i <= 7; ++i)
        paths.push_back(imageFile(QStringLiteral("shot-%1.png").arg(i)));
    // The count runs across the whole process, so only the difference belongs to this drop.
    const int decodedBefore = FeedbackImage::decodeCount();

    drop(view, files(paths));
    EXPECT_FALSE(view->sendButton()->isEnabled()) << "no send while files are read";
    ASSERT_TRUE(spinUntil([&] { return !view->isReading(); }));

    EXPECT_EQ(view->attachments().images().size(), 5);
    EXPECT_EQ(FeedbackImage::decodeCount() - decodedBefore, 5) << "files past the limit are never read";
    EXPECT_EQ(view->attachments().notice(), QStringLiteral("Up to 5 screenshots."));
    EXPECT_EQ(view->addButton(), nullptr) << "a full strip offers no add button";
    ASSERT_EQ(view->removeButtons().size(), 5);
    const auto added = logged(QStringLiteral("feedback.screenshot_added"));
    // One entry stands for the whole drop, and it counts the images kept (5), not the files
    // offered (7).
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(field(added[0], "source"), QStringLiteral("drop"));
    EXPECT_EQ(field(added[0], "added"), QStringLiteral("5"));

    // The remove buttons are reached with Tab from the message and work
    // from the keyboard; the notice goes, the add button comes back.
    ASSERT_TRUE(showActive(controller->window()));
    view->editor()->setFocus();
    QTest::keyClick(view->editor(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->removeButtons().at(0));
    // Removing the third of five leaves four, one under the limit, which is why the notice goes
    // and the add button returns. The focused button disappears with its image, so focus has to
    // move somewhere.
    QAbstractButton *remove = view->removeButtons().at(2);
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space);
    EXPECT_EQ(view->attachments().images().size(), 4);
    EXPECT_FALSE(view->attachments().notice());
    ASSERT_NE(view->addButton(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), view->addButton()) << "the keyboard stays in the strip";

    // With reports off nothing is taken, and the drop is not written into the text.
    ErrorReporting::stop();
    FeedbackView *off = open();
    // The first file was accepted earlier in this test, so an empty strip here comes from
    // reporting being off and not from a bad image.
    drop(off->editor(), files({paths.at(0)}));
    EXPECT_TRUE(off->attachments().images().isEmpty());
    EXPECT_TRUE(off->message().isEmpty());
}

TEST_F(FeedbackWindow, PastingAnImageAttachesItAndPastingTextTypesIt)
{
    const QString file = imageFile(QStringLiteral("copied.png"));
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    struct Case {
        const char *name;
        bool reports;
        // A function and not a ready object, because the clipboard takes ownership of the data;
        // each case builds its own.
        std::function<QMimeData *()> clipboard;
        int screenshots;
        QString text;
    };
    // Text wins when the clipboard offers both: "caption" is typed and the picture beside it is
    // not attached. With reports off, a picture is neither attached nor turned into text.
    const QList<Case> cases{
        {"image data", true, [&] { auto *d = new QMimeData; d->setImageData(picture); return d; }, 1, ""},
        {"an image file", true, [&] { return files({file}); }, 1, ""},
        {"text", true, [] { auto *d = new QMimeData; d->setText("it froze"); return d; }, 0, "it froze"},
        {"text beside image data", true,
         [&] { auto *d = new QMimeData; d->setImageData(picture); d->setText("caption"); return d; }, 0, "caption"},
        {"image data, reports off", false, [&] { auto *d = new QMimeData; d->setImageData(picture); return d; }, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reporting may still run from the case before, so either a fresh start or a running state
        // will do.
        if (c.reports)
            ASSERT_TRUE(startReporting() || ErrorReporting::isRunning());
        else
            ErrorReporting::stop();
        // The case name serves as the feature, giving each case a context of its own. Closing
        // keeps typed text as a draft for its context, so with a shared one "it froze" would come
        // back in the next case.
        FeedbackView *view = open({QString::fromLatin1(c.name), {}, std::nullopt});
        QApplication::clipboard()->setMimeData(c.clipboard());
        view->editor()->setFocus();
        QTest::keyClick(view->editor(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(spinUntil([&] { return !view->isReading(); }));
        EXPECT_EQ(view->attachments().images().size(), c.screenshots);
        EXPECT_EQ(view->message(), c.text);
        controller->close();
    }
}

// Each pass offers one bad file together with a good one, so it also proves that a refusal does
// not stop the rest of the selection.
TEST_F(FeedbackWindow, RefusedFilesSayWhy)
{
    ASSERT_TRUE(startReporting());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("plain words\n");
    note.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // A pipe with an image's name and no writer: an ordinary blocking open for reading would wait
    // forever, and the wait for isReading() below would then fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // One pixel over the limit in width and only two high, so the side length is tested without a
    // large image.
    const QString huge = imageFile(QStringLiteral("huge.png"), QSize(FeedbackImage::maxSourceSide + 1, 2));
    struct Case {
        QString path;
        FeedbackImage::Refusal refusal;
    };
    for (const Case &c : {Case{text, FeedbackImage::Refusal::unreadable}, Case{pipe, FeedbackImage::Refusal::unreadable},
                          Case{huge, FeedbackImage::Refusal::tooLarge}, Case{dir.path(), FeedbackImage::Refusal::unreadable}}) {
        SCOPED_TRACE(c.path.toStdString());
        FeedbackView *view = open();
        chosen = {c.path, imageFile(QStringLiteral("fine.png"))};
        view->addButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !view->isReading(); }));
        EXPECT_EQ(view->attachments().images().size(), 1) << "the readable file is still attached";
        // The notice names the file by its last path component; for the folder case that is the
        // folder's own name.
        EXPECT_TRUE(view->refusalNotice().contains(QFileInfo(c.path).fileName()));
        EXPECT_TRUE(view->refusalNotice().contains(FeedbackImage::describe(c.refusal))) << view->refusalNotice().toStdString();
    }
}

TEST_F(FeedbackWindow, ASentMessageArrivesWithItsScreenshotsAndDiagnosticsThenTheWindowCloses)
{
    ASSERT_TRUE(startReporting());
    FeedbackView *view = open({QStringLiteral("prep"), {{QStringLiteral("day"), QStringLiteral("2026-03-02")}},
                               QStringLiteral("0123456789abcdef0123456789abcdef")},
                              QStringLiteral("What was off about this prep note?"));
    // Records changes only, so the starting phase, editing, is not in the list compared at the
    // end.
    QList<Phase> phases;
    QObject::connect(view, &FeedbackView::phaseChanged, [&](Phase phase) { phases.push_back(phase); });
    type(view, QStringLiteral("  The agenda is from last week."));
    QTest::keyClick(view->editor(), Qt::Key_Return); // a new line, not a send
    EXPECT_EQ(view->phase(), Phase::editing);
    view->attachFiles({imageFile(QStringLiteral("a.png")), imageFile(QStringLiteral("b.jpg"), QSize(300, 200), "JPG")},
                      QStringLiteral("file"));
    ASSERT_TRUE(spinUntil([&] { return view->attachments().images().size() == 2; }));
    // The toggle is present because an address is known. The test leaves it untouched, and the
    // address is still sent, so it starts switched on.
    ASSERT_TRUE(view->emailToggle());

    view->sendButton()->click();
    EXPECT_EQ(view->phase(), Phase::sending);
    ASSERT_TRUE(spinUntil([&] { return view->phase() == Phase::sent; }));

    const auto items = server.feedback();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0];
    // The two leading spaces and the new line from Return are trimmed before sending.
    EXPECT_EQ(item.value("message").toString(), QStringLiteral("The agenda is from last week."));
    EXPECT_EQ(item.value("contact_email").toString(), QStringLiteral("mina@example.com"));
    EXPECT_EQ(item.value("associated_event_id").toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QStringList names;
    for (const auto &attachment : item.value("attachments").toArray())
        names.push_back(attachment.toObject().value("filename").toString());
    // Diagnostics come first, then the screenshots numbered in the order attached. The user's file
    // names are not passed on: a.png arrives as screenshot-1.jpg. The lookup at index 0 below
    // relies on this order.
    EXPECT_EQ(names, (QStringList{"diagnostics.txt", "screenshot-1.jpg", "screenshot-2.jpg"}));
    const QByteArray diagnostics =
        QByteArray::fromBase64(item.value("attachments").toArray().at(0).toObject().value("data").toString().toLatin1());
    EXPECT_FALSE(diagnostics.isEmpty());
    EXPECT_TRUE(mail->requests.isEmpty());

    // Closes 1.4 s later, on the clock, and logs no cancel.
    QPointer<QWidget> window = controller->window();
    // 1399 ms is one short of the delay, so the window must still be there; the next millisecond
    // reaches 1400. The QPointer turns null if the window is destroyed, which keeps the check
    // valid either way.
    clock->advance(1399ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window && window->isVisible());
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return controller->window() == nullptr; }));
    EXPECT_TRUE(logged(QStringLiteral("feedback.cancel")).empty());
    EXPECT_EQ(phases, (QList<Phase>{Phase::sending, Phase::sent}));
    // Built from the same values as the context opened above, so an empty draft means that sent
    // text is not offered again.
    EXPECT_TRUE(controller->draft({QStringLiteral("prep"), {{QStringLiteral("day"), QStringLiteral("2026-03-02")}},
                                   QStringLiteral("0123456789abcdef0123456789abcdef")})
                    .isEmpty());
}

TEST_F(FeedbackWindow, WithoutTheEmailToggleNoAddressIsSentAndUncheckedDiagnosticsStayHome)
{
    email.reset();
    ASSERT_TRUE(startReporting());
    FeedbackView *view = open();
    EXPECT_EQ(view->emailToggle(), nullptr);
    type(view, QStringLiteral("hello"));
    // The diagnostics toggle starts checked, so one click turns it off. With no screenshots
    // either, the report leaves out the attachments key altogether.
    view->diagnosticsToggle()->click();
    view->sendButton()->click();
    ASSERT_TRUE(spinUntil([&] { return view->phase() == Phase::sent; }));
    const QJsonObject item = server.feedback().value(0);
    EXPECT_FALSE(item.contains("contact_email"));
    EXPECT_FALSE(item.contains("attachments"));
}

TEST_F(FeedbackWindow, ARefusedSendWritesTheMailAndNeverSaysSent)
{
    // A server error and a rejected request must end the same way: the message goes to the mail
    // program.
    for (int status : {500, 400}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(startReporting() || ErrorReporting::isRunning());
        server.answer({status});
        mail->accepts = true;
        // The fake mail program outlives each pass; without clearing, the wait below would end at
        // once on the request of the pass before.
        mail->requests.clear();
        mail->opened.clear();
        FeedbackView *view = open();
        QList<Phase> phases;
        QObject::connect(view, &FeedbackView::phaseChanged, [&](Phase phase) { phases.push_back(phase); });
        // "&" and "=" separate fields in a mailto query, so the text arrives whole only if they
        // are escaped.
        type(view, QStringLiteral("Search & rescue = broken?"));
        view->sendButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !mail->requests.isEmpty(); }));

        ASSERT_EQ(mail->opened.size(), 1);
        const QUrl url = mail->opened.at(0);
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(url.path(), QStringLiteral("feedback@example.com"));
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Quorvanta feedback"));
        const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
        // After the message come a blank line, a dash, and the app's name with the version and
        // build set in SetUp. The last line is the feature of open()'s default context.
        EXPECT_TRUE(body.startsWith(QStringLiteral("Search & rescue = broken?\n\n\u2014\nQuorvanta 1.4.2 (57)"))) << body.toStdString();
        EXPECT_TRUE(body.endsWith(QStringLiteral("\nfeature=prep"))) << body.toStdString();
        EXPECT_FALSE(phases.contains(Phase::sent));
        EXPECT_EQ(controller->window(), nullptr) << "a mail hand-off closes the window at once";
        // Taken back, so it is not also delivered by a later retry.
        for (const QJsonObject &report : spooled())
            EXPECT_NE(report.value("type").toString(), QStringLiteral("feedback"));
        EXPECT_TRUE(logged(QStringLiteral("feedback.cancel")).empty());
    }
}

// Reporting is never started here, so the button offers mail from the beginning and a click asks
// the mail program directly, with no wait needed.
TEST_F(FeedbackWindow, AFailedMailKeepsTheWindowAndTheTextAndNamesTheAddress)
{
    mail->accepts = false;
    FeedbackView *view = open();
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("Write Email…"));
    type(view, QStringLiteral("No mail app here"));
    view->sendButton()->click();
    EXPECT_EQ(mail->requests.size(), 1);
    EXPECT_TRUE(view->mailFailed());
    EXPECT_EQ(view->phase(), Phase::editing);
    EXPECT_EQ(view->message(), QStringLiteral("No mail app here"));
    ASSERT_NE(controller->window(), nullptr);
    const auto labels = view->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        // Checks visibility relative to the window, so a hidden label that merely holds the
        // sentence does not count.
        return label->isVisibleTo(label->window())
            && label->text() == QStringLiteral("Couldn't open your mail app. Please email feedback@example.com.");
    }));
}

TEST_F(FeedbackWindow, ReplacingAWindowTakesBackItsSendAndKeepsItsText)
{
    ASSERT_TRUE(startReporting());
    const FeedbackContext first{QStringLiteral("brief"), {}, std::nullopt};
    FeedbackView *old = open(first);
    QPointer<QWidget> oldWindow = controller->window();
    type(old, QStringLiteral("The briefing skipped Tuesday"));
    old->sendButton()->click();
    // The replacement has to happen while the send is under way; otherwise there would be nothing
    // to take back.
    ASSERT_EQ(old->phase(), Phase::sending);

    FeedbackView *next = open({QStringLiteral("search"), {}, std::nullopt});
    EXPECT_NE(controller->window(), oldWindow.data());

    // Whatever the old send had queued finds nothing to deliver.
    QTest::qWait(100);
    // Pushes out whatever is still queued, so an empty server means the report was withdrawn and
    // not merely late.
    ErrorReporting::flush(2s);
    EXPECT_TRUE(server.feedback().isEmpty());
    EXPECT_TRUE(mail->requests.isEmpty());
    const auto cancels = logged(QStringLiteral("feedback.cancel"));
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(field(cancels[0], "feature"), QStringLiteral("brief"));
    // "The briefing skipped Tuesday" is 28 characters, spaces included. The cancel entry carries
    // the length and the old window's feature.
    EXPECT_EQ(field(cancels[0], "chars"), QStringLiteral("28"));

    // Nothing of the old window reaches the new one: it stays open past the old close delay.
    clock->advance(5s);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->view(), next);
    EXPECT_EQ(next->phase(), Phase::editing);

    // The words are offered again when that context opens next.
    EXPECT_EQ(controller->draft(first), QStringLiteral("The briefing skipped Tuesday"));
    // Looking the draft up does not use it up: the window opened afterwards still receives the
    // text.
    EXPECT_EQ(open(first)->message(), QStringLiteral("The briefing skipped Tuesday"));
}

// Runs Escape twice, first with nothing typed and then with text, since only the second may leave
// a draft.
TEST_F(FeedbackWindow, EscapeClosesAndKeepsTypedTextForTheSameContextOnly)
{
    const FeedbackContext prep{QStringLiteral("prep"), {}, std::nullopt};
    FeedbackView *view = open(prep);
    ASSERT_TRUE(showActive(controller->window()));
    QTest::keyClick(view->editor(), Qt::Key_Escape);
    EXPECT_EQ(controller->window(), nullptr) << "an empty window closes without asking";
    EXPECT_TRUE(controller->draft(prep).isEmpty());

    view = open(prep);
    ASSERT_TRUE(showActive(controller->window()));
    type(view, QStringLiteral("half a thought"));
    QTest::keyClick(view->editor(), Qt::Key_Escape);
    EXPECT_EQ(controller->window(), nullptr);
    // Opening another context in between must neither show the kept words nor lose them for
    // "prep".
    EXPECT_EQ(open({QStringLiteral("search"), {}, std::nullopt})->message(), QString());
    EXPECT_EQ(open(prep)->message(), QStringLiteral("half a thought"));
}

// Spaces and a new line count as blank. The ways to send are tried in turn: the button is
// disabled, and Ctrl+Return and a direct submit() do nothing. Reporting is off, so a send that
// slipped through would appear as a mail request.
TEST_F(FeedbackWindow, ABlankMessageCannotBeSent)
{
    FeedbackView *view = open();
    type(view, QStringLiteral("   "));
    QTest::keyClick(view->editor(), Qt::Key_Return);
    type(view, QStringLiteral("  "));
    EXPECT_FALSE(view->sendButton()->isEnabled());
    QTest::keyClick(view->editor(), Qt::Key_Return, Qt::ControlModifier);
    view->submit();
    EXPECT_TRUE(mail->requests.isEmpty());
    EXPECT_EQ(view->phase(), Phase::editing);
}

// Without reporting the controls are absent, not just disabled, so their accessors return null.
TEST_F(FeedbackWindow, ReportsOffShowsTheMailNoteAndNoScreenshotsOrChoices)
{
    FeedbackView *view = open({QStringLiteral("settings.about"), {}, std::nullopt});
    EXPECT_FALSE(view->reportingRuns());
    EXPECT_EQ(view->addButton(), nullptr);
    EXPECT_EQ(view->emailToggle(), nullptr);
    EXPECT_EQ(view->diagnosticsToggle(), nullptr);
    // The dotted key "settings.about" is shown as "Settings", while "general" yields no name at
    // all, so callers must handle a missing one.
    EXPECT_EQ(FeedbackView::featureName(QStringLiteral("settings.about")), QStringLiteral("Settings"));
    EXPECT_FALSE(FeedbackView::featureName(QStringLiteral("general")));
}

} // namespace
