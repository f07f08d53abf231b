/*
 * Builds the whole About column once, in the constructor, from the values and callbacks in the
 * dependencies; afterwards only the texts, states and visibility of a few widgets change. Clicks
 * go out through the callbacks, the browser or the updater. The two refresh methods then read the
 * state back from the updater and from error reporting instead of assuming the click worked. They
 * also run at the end of construction, once every widget they touch exists. Fresh update news is
 * asked for when the pane is shown and when the settings window comes forward.
 */
#include "Views/Settings/AboutPane.h"

#include "Diagnostics/Diagnostics.h"
#include "Diagnostics/ErrorReporting.h"
#include "Distribution/AppMover.h"
#include "Distribution/Updater.h"
#include "Platform/BrowserOpener.h"
#include "Platform/FileRevealer.h"
#include "Presentation/UpdateStatusContent.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"
#include "Views/Feedback/FeedbackWindowController.h"
#include "Views/Settings/IconTile.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Settings/UpdateStatusView.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/PlainToolTip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

constexpr qreal iconSide = 84;

// Returned without a parent; the layout the caller adds it to gives it one, and with that an
// owner.
QPushButton *smallButton(const QString &title, const QString &name)
{
    auto *button = new QPushButton(title);
    button->setObjectName(name);
    // Inside a dialog an auto-default button could be pressed by Enter while the focus is
    // elsewhere.
    button->setAutoDefault(false);
    button->setFont(Theme::font(12));
    button->setAccessibleName(title);
    return button;
}

QCheckBox *checkBox(const QString &title, const QString &name)
{
    // "&" shows as itself, not as a keyboard mnemonic.
    auto *box = new QCheckBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    box->setObjectName(name);
    box->setFont(Theme::font(12));
    // The accessible name takes the plain title, so the doubled "&" is not read out.
    box->setAccessibleName(title);
    return box;
}

// Equal stretches on both sides keep the widgets together in the middle. The row becomes the
// parent of the widgets passed in.
QWidget *centredRow(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// The application's icon with a soft shadow below it; the drawn mark on its
// tile where the desktop gave the app no icon.
QWidget *appIcon()
{
    QWidget *icon = nullptr;
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull()) {
        auto *label = new QLabel;
        label->setPixmap(windowIcon.pixmap(QSize(int(iconSide), int(iconSide))));
        // QIcon may hand back a smaller pixmap than asked for; the fixed size keeps the column's
        // layout the same either way.
        label->setFixedSize(int(iconSide), int(iconSide));
        icon = label;
    } else {
        icon = new IconTile(QStringLiteral("kavri"), Theme::Color::indigo, iconSide);
    }
    auto *shadow = new QGraphicsDropShadowEffect(icon);
    // The alpha is cut to a whole number: 0.12 * 255 = 30.6 becomes 30 of 255.
    shadow->setColor(QColor(0, 0, 0, int(0.12 * 255)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    icon->setGraphicsEffect(shadow);
    return icon;
}

} // namespace

// The probe callback is left empty here, so probe() goes to the updater itself.
AboutPane::Dependencies AboutPane::standard()
{
    Dependencies deps;
    deps.updater = &Updater::shared();
    deps.packaged = UpdateStatusContent::isPackaged(QCoreApplication::applicationFilePath());
    deps.defaults = &UserDefaults::shared();
    deps.version = AppInfo::version();
    deps.build = AppInfo::build();
    deps.site = AppInfo::siteURL();
    deps.browser = BrowserOpener::system();
    deps.reportingRunning = [] { return ErrorReporting::isRunning(); };
    deps.stopReporting = [] { ErrorReporting::stop(); };
    deps.sendTestReport = [] {
        // Tested first so that the result tells the pane whether a report was handed over: false
        // leaves the test button enabled for another try, true disables it.
        if (!ErrorReporting::isRunning())
            return false;
        ErrorReporting::sendTestReport(std::chrono::seconds(5));
        return true;
    };
    deps.diagnostics = [] { return Diagnostics::report(300); };
    deps.showLogs = [] {
        // The file on disk holds every entry written so far before it is shown.
        Log::shared().flush();
        FileRevealer::reveal(Log::shared().currentFilePath());
    };
    deps.sendFeedback = [] { FeedbackWindowController::shared().show(FeedbackContext{QStringLiteral("general"), {}, {}}); };
    return deps;
}

// The updater, settings and browser are used without a null check further on, so missing ones are
// filled in before any widget is built. The callbacks may stay empty; each is tested where it is
// called.
AboutPane::AboutPane(Dependencies dependencies, QWidget *parent) : QWidget(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.updater)
        m_deps.updater = &Updater::shared();
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::shared();
    if (!m_deps.browser)
        m_deps.browser = BrowserOpener::system();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 14, 24, 14);
    column->setSpacing(9);
    column->addStretch(1);

    column->addWidget(appIcon(), 0, Qt::AlignHCenter);

    // What the app is.
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto *name = new ThemedLabel(tr("Quorvanta"), Theme::Color::label, 22, QFont::Bold);
    name->setAlignment(Qt::AlignHCenter);
    titleBlock->addWidget(name);
    auto *version = new ThemedLabel(AboutPaneContent::versionText(m_deps.version), Theme::Color::secondaryLabel, 12,
                                    QFont::Medium);
    version->setObjectName(QStringLiteral("version"));
    // Takes the updater by reference, which is why the fallback above has to come first.
    m_status = new UpdateStatusView(*m_deps.updater, m_deps.packaged);
    titleBlock->addWidget(centredRow({version, m_status}, 6));
    auto *build = new ThemedLabel(AboutPaneContent::buildText(m_deps.build), Theme::Color::secondaryLabel, 11);
    build->setObjectName(QStringLiteral("build"));
    build->setAlignment(Qt::AlignHCenter);
    // Lets the build text be selected and copied, by mouse or keyboard.
    build->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    titleBlock->addWidget(build);
    column->addLayout(titleBlock);

    auto *description = new ThemedLabel(tr("The AI meeting assistant that preps you before every meeting."),
                                        Theme::Color::secondaryLabel, 13);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    column->addWidget(description);

    // The product site.
    QList<QWidget *> siteWidgets;
    // The label shows just the host while the tooltip carries the full site text. Without a usable
    // link the globe and the link button are left out, and the copy button stands alone in the
    // row.
    if (const std::optional<QUrl> link = AboutPaneContent::siteLink(m_deps.site)) {
        auto *open = new QPushButton(link->host());
        open->setObjectName(QStringLiteral("site"));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setFont(Theme::font(13, QFont::Medium));
        open->setToolTip(PlainToolTip::from(m_deps.site));
        open->setAccessibleName(link->host());
        open->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: %1; }")
                                .arg(Theme::shared().color(Theme::Color::accent).name()));
        // Copied out of the optional, which is gone by the time the button is clicked.
        const QUrl url = *link;
        connect(open, &QPushButton::clicked, this, [this, url] {
            Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("about.site_opened"));
            m_deps.browser->open(url);
        });
        auto *globe = new Glyph(QStringLiteral("globe"), 13);
        globe->setColor(Theme::shared().color(Theme::Color::accent));
        siteWidgets.append(globe);
        siteWidgets.append(open);
    }
    const QString site = m_deps.site;
    auto *copySite = new CopyButton(
        [site] {
            Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("about.site_copied"));
            return site;
        },
        18);
    copySite->setObjectName(QStringLiteral("copySite"));
    siteWidgets.append(copySite);
    // Same arrangement as centredRow, written out because that helper takes an initializer list
    // and the number of widgets here depends on the link.
    auto *siteRow = new QWidget;
    auto *siteLayout = new QHBoxLayout(siteRow);
    siteLayout->setContentsMargins(0, 0, 0, 0);
    siteLayout->setSpacing(4);
    siteLayout->addStretch(1);
    for (QWidget *widget : siteWidgets)
        siteLayout->addWidget(widget, 0, Qt::AlignVCenter);
    siteLayout->addStretch(1);
    column->addWidget(siteRow);

    // Support.
    m_feedback = smallButton(tr("Send Feedback…"), QStringLiteral("sendFeedback"));
    connect(m_feedback, &QPushButton::clicked, this, [this] {
        if (m_deps.sendFeedback)
            m_deps.sendFeedback();
    });
    m_permissions = smallButton(tr("Google Account Permissions"), QStringLiteral("googlePermissions"));
    connect(m_permissions, &QPushButton::clicked, this,
            [this] { m_deps.browser->open(AboutPaneContent::googlePermissionsURL()); });
    column->addWidget(centredRow({m_feedback, m_permissions}, 8));

    // The log.
    m_showLogs = smallButton(tr("Show Logs"), QStringLiteral("showLogs"));
    connect(m_showLogs, &QPushButton::clicked, this, [this] {
        if (m_deps.showLogs)
            m_deps.showLogs();
    });
    m_copy = smallButton(AboutPaneContent::copyTitle(false), QStringLiteral("copyDiagnostics"));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // The report is made at the click, so it describes the app at that moment. Without a
        // callback the clipboard ends up with empty text.
        clipboard->setText(m_deps.diagnostics ? m_deps.diagnostics() : QString());
        m_copied = true;
        // Nothing sets the first title back, so the button keeps this one for the life of the
        // pane. The accessible name has to follow by hand, since smallButton set it explicitly.
        m_copy->setText(AboutPaneContent::copyTitle(true));
        m_copy->setAccessibleName(m_copy->text());
    });
    QWidget *logRow = centredRow({m_showLogs, m_copy}, 8);
    logRow->setToolTip(tr("Logs contain no note, email, or Slack content, and no keys or tokens."));
    column->addWidget(logRow);

    // The switches.
    auto *options = new QVBoxLayout;
    options->setContentsMargins(0, 4, 0, 0);
    options->setSpacing(5);
    m_automatic = checkBox(tr("Install updates automatically"), QStringLiteral("installAutomatically"));
    m_automatic->setToolTip(
        tr("Downloads in the background and restarts Quorvanta when no meeting is near and you're away."));
    // The choice is stored by the updater, not in this pane's settings. Reading it back straight
    // away makes the box show what the updater holds, even if it did not take the new value.
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (m_deps.updater->hasController())
            m_deps.updater->setAutomaticallyDownloads(on);
        showAutomatic();
    });
    options->addWidget(m_automatic, 0, Qt::AlignHCenter);
    m_reports = checkBox(tr("Send crash & error reports"), ErrorReporting::telemetryKey);
    // Set before the signal is connected, so showing the stored choice does not count as a click
    // and write it back.
    m_reports->setChecked(ErrorReporting::isEnabledInSettings(*m_deps.defaults));
    connect(m_reports, &QCheckBox::toggled, this, &AboutPane::reportsToggled);
    options->addWidget(m_reports, 0, Qt::AlignHCenter);
    m_note = new ThemedLabel(QString(), Theme::Color::secondaryLabel, 11);
    m_note->setObjectName(QStringLiteral("reportsNote"));
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setWordWrap(true);
    options->addWidget(m_note);
    // No value means no test has been tried yet; after a click the title depends on whether the
    // report was sent.
    m_test = smallButton(AboutPaneContent::testReportTitle(std::nullopt), QStringLiteral("sendTestReport"));
    connect(m_test, &QPushButton::clicked, this, [this] {
        // A missing callback counts as not sent, which leaves the button enabled.
        m_testSent = m_deps.sendTestReport ? m_deps.sendTestReport() : false;
        showReporting();
    });
    options->addWidget(m_test, 0, Qt::AlignHCenter);
    column->addLayout(options);
    column->addStretch(1);

    showAutomatic();
    showReporting();
    // The updater can gain or lose its controller, or change its setting, while the pane is open;
    // the checkbox is read again at each status change.
    connect(m_deps.updater, &Updater::statusChanged, this, &AboutPane::showAutomatic);
}

void AboutPane::reportsToggled(bool on)
{
    // The choice is stored before anything is stopped, and the note is refreshed last, so its text
    // sees both the new setting and whether reports still run.
    m_deps.defaults->set(ErrorReporting::telemetryKey, on);
    // Switching on takes effect at the next start; switching off stops reports now.
    if (!on && m_deps.reportingRunning && m_deps.reportingRunning() && m_deps.stopReporting)
        m_deps.stopReporting();
    showReporting();
}

// The note depends on two separate facts, the switch and whether reports run now. They can differ:
// after switching on in a session that started without reports, the box is checked while running
// is false.
void AboutPane::showReporting()
{
    const bool running = m_deps.reportingRunning && m_deps.reportingRunning();
    m_note->setText(AboutPaneContent::reportingNote(m_reports->isChecked(), running));
    m_test->setText(AboutPaneContent::testReportTitle(m_testSent));
    m_test->setAccessibleName(m_test->text());
    // Only a sent report disables the button. No attempt yet and a failed attempt both compare
    // unequal to true, so both leave it enabled.
    m_test->setEnabled(m_testSent != std::optional<bool>(true));
    m_test->setVisible(running);
}

// Without a controller there is nothing to switch, so the box is hidden and merely parked as
// checked.
void AboutPane::showAutomatic()
{
    const bool controller = m_deps.updater->hasController();
    m_automatic->setVisible(controller);
    // setChecked would otherwise emit toggled, whose handler writes to the updater and calls this
    // method again.
    const QSignalBlocker quiet(m_automatic);
    m_automatic->setChecked(controller ? m_deps.updater->automaticallyDownloads() : true);
}

// A supplied callback replaces the updater's own check entirely; the two never both run.
void AboutPane::probe()
{
    if (m_deps.probe)
        m_deps.probe();
    else
        m_deps.updater->probe();
}

void AboutPane::cameForward()
{
    probe();
    // No signal here announces that reporting started or stopped elsewhere, so its state is read
    // again on this occasion.
    showReporting();
}

void AboutPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the app itself, such as switching to this tab, asks for news.
    if (!event->spontaneous())
        probe();
}
