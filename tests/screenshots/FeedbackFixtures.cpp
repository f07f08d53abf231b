// The feedback window's content in each of its states: empty, written with
// screenshots, at the screenshot limit, a refused file, sending, sent, and
// reports off before and after a failed mail hand-off. Nothing leaves the
// machine: reports go to a closed local port and the mail program refuses.
#include "ViewCatalogue.h"

#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/FeedbackImage.h"
#include "Diagnostics/ReportingClient.h"
#include "Platform/MailOpener.h"
#include "Support/Log.h"
#include "Views/Feedback/FeedbackMessageEditor.h"
#include "Views/Feedback/FeedbackView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

using ViewCatalogue::text;

namespace {

// A mail program that is never there.
class AbsentMail final : public MailOpener {
public:
    // Refusing every address makes a hand-off fail at once, which is what the mail-failed view
    // depends on, and no mail program is started.
    bool open(const QUrl &) override { return false; }
};

// A clock whose waits never end while a fixture is drawn.
class StillClock final : public Async::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC); }
    // Ignores the requested time and waits a day, so nothing the view schedules on this clock
    // comes due while it is drawn. The caller's token is passed on to the real wait.
    QCoro::Task<void> sleep(std::chrono::milliseconds, Async::CancelToken token) override
    {
        co_await Async::sleep(std::chrono::hours(24), token);
    }
};

// Created on first use and removed with its contents when the program ends. Both logs, the report
// spool and notes.txt live in it. The static logs ask for their path while being constructed, so
// the folder is finished before them and destroyed after them.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Error reporting as the window sees it: running (against a local port
// nothing listens on) or off.
void reporting(bool on)
{
    if (!on) {
        ErrorReporting::stop();
        return;
    }
    // A running client is kept, so views with reports on share one client and one spool until a
    // view with reports off stops it.
    if (ErrorReporting::isRunning())
        return;
    // Static because env holds only a pointer to it, and reporting goes on after this function
    // returns.
    static Log log(folder().filePath(QStringLiteral("logs")), 200000, 2);
    ErrorReporting::Environment env;
    // These three flags describe an installed app with reports turned on, not a test run.
    env.runningTests = false;
    env.bundled = true;
    env.enabledInSettings = true;
    env.dsn = QStringLiteral("http://fixture@127.0.0.1:9/api/1/store");
    env.log = &log;
    env.spoolDirectory = folder().filePath(QStringLiteral("reports"));
    env.clock = std::make_shared<StillClock>();
    // Ten minutes, so that slow drawing isn't taken for a hang.
    env.appHangThresholdSeconds = 600;
    ErrorReporting::start(env);
}

// A stand-in screenshot: a window with a title bar, a sidebar and some rows.
QImage screenshot(int index)
{
    // Seven accents, picked by remainder, so index 7 is the first color again. Up to seven
    // pictures with consecutive indexes can be told apart.
    static const QList<QColor> accents{QColor(0x3b82f6), QColor(0x10b981), QColor(0xf59e0b), QColor(0x8b5cf6),
                                       QColor(0xef4444), QColor(0x14b8a6), QColor(0xec4899)};
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0xf4f4f5));
    QPainter painter(&image);
    painter.fillRect(0, 0, 640, 36, QColor(0xe4e4e7));
    painter.fillRect(0, 36, 150, 364, accents.at(index % accents.size()).lighter(160));
    painter.fillRect(170, 60, 300, 18, accents.at(index % accents.size()));
    // The bars repeat in threes, 420, 360 and 300 wide, so the rows look like lines of text.
    for (int row = 0; row < 6; ++row)
        painter.fillRect(170, 100 + row * 40, 420 - (row % 3) * 60, 12, QColor(0xa1a1aa));
    return image;
}

// Pictures that fromImage can't turn into an attachment are skipped, so the list may be shorter
// than count. The first argument shifts the accents, giving views different pictures.
QList<FeedbackImage> screenshots(int count, int first = 0)
{
    QList<FeedbackImage> out;
    for (int i = 0; i < count; ++i)
        if (auto made = FeedbackImage::fromImage(screenshot(first + i)))
            out.push_back(*made);
    return out;
}

// The defaults describe the empty view. Callers fill the fields by position, so their order is
// part of the contract: reports, prompt, feature, draft.
struct Options {
    bool reports = true;
    std::optional<QString> prompt;
    QString feature = QStringLiteral("general");
    QString draft;
};

// Reporting belongs to the whole process, so it is switched before the view is constructed, and
// each call sets it afresh whatever the previous view left behind.
FeedbackView *feedback(const Options &options)
{
    reporting(options.reports);
    FeedbackView::Setup setup;
    setup.context = FeedbackContext{options.feature, {}, std::nullopt};
    setup.prompt = options.prompt;
    setup.email = QStringLiteral("mina@example.com");
    setup.draft = options.draft;
    setup.clock = std::make_shared<StillClock>();
    setup.mail = std::make_shared<AbsentMail>();
    // Answers with no files, as if the user had cancelled, so no file dialog can open and block
    // the run.
    setup.chooseFiles = [](QWidget *) { return QStringList(); };
    // A log of its own, apart from the one reporting writes to, and static because the view keeps
    // working with the pointer after this function returns.
    static Log log(folder().filePath(QStringLiteral("view-logs")), 200000, 2);
    setup.log = &log;
    return new FeedbackView(std::move(setup), [] {});
}

QString written()
{
    return text("The prep note listed last week's agenda instead of this week's. Screenshots attached.",
                "준비 노트에 이번 주가 아닌 지난주 안건이 나왔어요. 스크린샷을 첨부합니다.");
}

} // namespace

// Each function builds a view with feedback() and then drives it through its own calls, such as
// add, attachFiles and submit, until it reaches the state to be drawn.
void addFeedback(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("feedback"), {}};
    family.views = {
        {QStringLiteral("empty"), [] { return feedback({}); }},
        {QStringLiteral("prompt-with-screenshots"),
         [] {
             FeedbackView *view = feedback({true, text("What was off about this prep note?", "이 준비 노트에서 어떤 점이 아쉬웠나요?"),
                                            QStringLiteral("prep"), written()});
             view->attachments().add(screenshots(2), QStringLiteral("paste"));
             return view;
         }},
        {QStringLiteral("at-limit"),
         [] {
             FeedbackView *view = feedback({true, std::nullopt, QStringLiteral("agenda.today"), written()});
             // Seven pictures from index 2 take accents 2 to 6, then 0 and 1, so no two look
             // alike.
             view->attachments().add(screenshots(7, 2), QStringLiteral("drop"));
             return view;
         }},
        {QStringLiteral("refused-file"),
         [] {
             FeedbackView *view = feedback({true, std::nullopt, QStringLiteral("settings.about"), written()});
             // One good picture goes in first, so the refusal is shown beside an attachment that
             // was accepted.
             view->attachments().add(screenshots(1, 4), QStringLiteral("file"));
             const QString path = folder().filePath(QStringLiteral("notes.txt"));
             QFile file(path);
             if (file.open(QIODevice::WriteOnly))
                 file.write("not a picture\n");
             // Closing writes the buffered text to disk before another thread opens the file by
             // its path.
             file.close();
             view->attachFiles({path}, QStringLiteral("drop"));
             // The file is read on a pool thread; its answer comes back through the event loop.
             QDeadlineTimer deadline(5000);
             // Ends when the reading is done or after five seconds, whichever comes first; after a
             // timeout the view is returned as it stands.
             while (view->isReading() && !deadline.hasExpired())
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             return view;
         }},
        {QStringLiteral("sending"),
         [] {
             FeedbackView *view = feedback({true, std::nullopt, QStringLiteral("brief"), written()});
             view->attachments().add(screenshots(1, 3), QStringLiteral("paste"));
             // No events are processed here after the submit, so the view is handed over before an
             // outcome can come back through the event loop.
             view->submit();
             return view;
         }},
        {QStringLiteral("sent"),
         [] {
             FeedbackView *view = feedback({true, std::nullopt, QStringLiteral("search"), written()});
             view->submit();
             // The endpoint's answer, as the client reports it.
             if (const auto client = ErrorReporting::client()) {
                 // The spool is shared with earlier views, so this may also settle a report left
                 // by the sending view, not only the one just submitted.
                 for (const QString &name : client->spool().pending()) {
                     emit client->reportSettled(name, true);
                     // Taking the report out of the spool once it is settled keeps it from
                     // counting as pending for a later view.
                     client->spool().remove(name);
                 }
                 // Sent once, after all the reports are settled, to close the upload as a whole.
                 emit client->uploadFinished(true);
             }
             // Lets events posted by the signals above run, so the view has caught up before it is
             // drawn.
             QCoreApplication::processEvents();
             return view;
         }},
        {QStringLiteral("reports-off"), [] { return feedback({false, std::nullopt, QStringLiteral("prep"), QString()}); }},
        {QStringLiteral("mail-failed"),
         [] {
             // With reports off the message goes by mail, and AbsentMail turns it down, so the
             // submit below ends in the failed state.
             FeedbackView *view = feedback({false, std::nullopt, QStringLiteral("prep"), written()});
             view->submit();
             return view;
         }},
    };
    families.append(family);
}
