/*
 * Builds the AI settings pane and keeps it in step with the stored settings, the account
 * connections and today's usage. Choices made in the pickers are written to the defaults store,
 * and its change signal refills the matching picker, so a setting changed elsewhere shows here
 * too. Usage is loaded by a coroutine when the pane is shown or comes forward; the outcome lands
 * in m_usage and m_usageError, and applyUsage alone turns those two into what is visible. Outside
 * services are reached through the functions in Dependencies, which may be left unset.
 */
#include "Views/Settings/AIPane.h"

#include "App/AppModel.h"
#include "Presentation/Tone.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/ServiceHeader.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/MiniSpinner.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

QCoro::Task<ManagedAI::Usage> sharedUsage()
{
    return ManagedAI::shared().usage();
}

} // namespace

// The functions keep a plain pointer to the model, so the model has to outlive every pane and copy
// that holds them.
AIPane::Dependencies AIPane::standard(AppModel &model)
{
    Dependencies deps;
    deps.defaults = &UserDefaults::shared();
    deps.usage = &sharedUsage;
    AppModel *m = &model;
    deps.emailConnected = [m] { return AIPaneContent::emailConnected(m->isGoogleSignedIn(), m->googleScopes()); };
    deps.slackConnected = [m] { return m->slackAccount().has_value(); };
    deps.clearPrepNotes = [m] { m->clearPrepNotes(); };
    return deps;
}

AIPane::AIPane(AppModel *model, Dependencies dependencies, QWidget *parent)
    : QWidget(parent), m_appModel(model), m_deps(std::move(dependencies))
{
    // Settled before any picker is built, because daysPicker, fillDays and showModel all
    // dereference the store.
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::shared();
    UserDefaults *defaults = m_deps.defaults;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // The service.
    auto *ai = new SettingsSection(tr("AI"));
    AccountsPaneContent::Header header;
    header.symbol = QStringLiteral("kavri");
    header.tint = Theme::Color::indigo;
    header.title = QStringLiteral("Quorvanta AI");
    header.detail = tr("Vextara Kavri, included for your team");
    header.status = {tr("Active"), StatusBadgeContent::Kind::ok};
    ai->addRow(new ServiceHeader(header));

    auto *todayRow = new SettingsRow(tr("Today"));
    m_usageLabel = new ThemedLabel(QString(), Theme::Color::secondaryLabel, 13);
    m_usageLabel->setObjectName(QStringLiteral("usage"));
    m_errorLabel = new ThemedLabel(QString(), Theme::Color::orange, 11);
    m_errorLabel->setObjectName(QStringLiteral("usageError"));
    m_errorLabel->setFixedColor([] { return Tone::warning(); });
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Together with word wrap this makes a long failure message grow downwards instead of widening
    // the row.
    m_errorLabel->setMaximumWidth(300);
    m_progress = new MiniSpinner(16, MiniSpinner::Shape::arc, tr("Loading today's usage"));
    todayRow->addContent(m_usageLabel);
    todayRow->addContent(m_errorLabel);
    todayRow->addContent(m_progress);
    ai->addRow(todayRow);

    auto *modelRow = new SettingsRow(tr("Model"));
    m_model = new QComboBox;
    m_model->setObjectName(AppSettings::Key::kavriModel);
    m_model->setAccessibleName(tr("Model"));
    for (const auto &choice : AIPaneContent::modelChoices())
        m_model->addItem(choice.title, choice.id);
    showModel();
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // showing the stored model never writes it back.
    connect(m_model, &QComboBox::activated, this, [this, defaults](int index) {
        if (index >= 0)
            defaults->set(AppSettings::Key::kavriModel, m_model->itemData(index).toString());
    });
    modelRow->addContent(m_model);
    ai->addRow(modelRow);
    ai->setFooter(tr("Kavri runs through Quorvanta's server with your Google sign-in — no API key needed. Requests "
                     "pass through and aren't stored."));
    column->addWidget(ai);

    // Prep notes.
    auto *prep = new SettingsSection(tr("Prep Notes"));
    auto *emailRow = new SettingsRow(tr("Email search"));
    m_email = daysPicker(AppSettings::Key::prepEmailSearchDays, tr("Email search"));
    emailRow->addContent(m_email);
    prep->addRow(emailRow);
    auto *slackRow = new SettingsRow(tr("Slack search"));
    m_slack = daysPicker(AppSettings::Key::prepSlackSearchDays, tr("Slack search"));
    slackRow->addContent(m_slack);
    prep->addRow(slackRow);
    auto *cachedRow = new SettingsRow(tr("Cached notes"));
    m_clear = new QPushButton(tr("Clear Prep Notes"));
    m_clear->setObjectName(QStringLiteral("clearPrepNotes"));
    // Keeps Return pressed elsewhere in a dialog from triggering this button.
    m_clear->setAutoDefault(false);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_deps.clearPrepNotes)
            m_deps.clearPrepNotes();
        // The button stays disabled as "Cleared" until cameForward resets it; showing the pane
        // again does not.
        m_cleared = true;
        m_clear->setText(tr("Cleared"));
        m_clear->setAccessibleName(m_clear->text());
        m_clear->setEnabled(false);
    });
    m_clear->setAccessibleName(m_clear->text());
    cachedRow->addContent(m_clear);
    prep->addRow(cachedRow);
    prep->setFooter(tr("To write a note, Quorvanta sends the meeting details and short excerpts of related email and "
                       "Slack messages from your computer to Kavri through Quorvanta's server, which doesn't keep them. "
                       "Notes are cached on this computer for 14 days. Clearing them keeps your own notes."));
    column->addWidget(prep);
    column->addStretch(1);

    // With neither figures nor an error yet, this leaves just the spinner visible.
    applyUsage();
    showConnections();

    connect(defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == AppSettings::Key::prepEmailSearchDays)
            fillDays(m_email, key);
        else if (key == AppSettings::Key::prepSlackSearchDays)
            fillDays(m_slack, key);
        else if (key == AppSettings::Key::kavriModel)
            showModel();
    });
    // Without a model the pickers keep the state the showConnections call above gave them.
    if (m_appModel) {
        connect(m_appModel, &AppModel::isGoogleSignedInChanged, this, &AIPane::showConnections);
        connect(m_appModel, &AppModel::googleScopesChanged, this, &AIPane::showConnections);
        connect(m_appModel, &AppModel::slackAccountChanged, this, &AIPane::showConnections);
    }
}

QComboBox *AIPane::daysPicker(const QString &key, const QString &title)
{
    auto *picker = new QComboBox;
    picker->setObjectName(key);
    picker->setAccessibleName(title);
    fillDays(picker, key);
    UserDefaults *defaults = m_deps.defaults;
    connect(picker, &QComboBox::activated, this, [picker, defaults, key](int index) {
        if (index >= 0)
            defaults->set(key, picker->itemData(index).toInt());
    });
    return picker;
}

// Rebuilds the whole list, because the choices offered depend on the stored value. Should that
// value not be among them, findData gives -1 and nothing is selected.
void AIPane::fillDays(QComboBox *picker, const QString &key)
{
    const int stored = int(m_deps.defaults->integer(key));
    // Clearing and refilling moves the current index several times; listeners should not see those
    // steps.
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const int days : AIPaneContent::searchDayChoices(stored))
        picker->addItem(AIPaneContent::searchDayLabel(days), days);
    picker->setCurrentIndex(picker->findData(stored));
}

void AIPane::showConnections()
{
    const std::pair<QComboBox *, const std::function<bool()> *> pickers[] = {{m_email, &m_deps.emailConnected},
                                                                           {m_slack, &m_deps.slackConnected}};
    for (const auto &[picker, connected] : pickers) {
        // A connection function that was not supplied counts as not connected, so its picker is
        // disabled and carries the help text.
        const bool on = *connected && (*connected)();
        picker->setEnabled(on);
        picker->setToolTip(on ? QString() : AIPaneContent::notConnectedHelp());
    }
}

void AIPane::showModel()
{
    const QSignalBlocker quiet(m_model);
    // An id outside the list selects nothing.
    m_model->setCurrentIndex(AIPaneContent::modelIndex(AppSettings::kavriModel(*m_deps.defaults)).value_or(-1));
}

// Checks figures before the error, in the same order as applyUsage, so the text returned is the
// one on display; it is empty while the spinner shows.
QString AIPane::usageShown() const
{
    if (m_usage)
        return m_usageLabel->text();
    if (m_usageError)
        return m_errorLabel->text();
    return {};
}

// Makes exactly one of the figures, the error and the spinner visible, with figures taking
// precedence. After a good load followed by a failed one both members are set, and the earlier
// figures remain.
void AIPane::applyUsage()
{
    const bool figures = m_usage.has_value();
    const bool error = !figures && m_usageError.has_value();
    if (figures)
        m_usageLabel->setText(AIPaneContent::usageText(*m_usage));
    if (error)
        m_errorLabel->setText(*m_usageError);
    m_usageLabel->setVisible(figures);
    m_errorLabel->setVisible(error);
    m_progress->setVisible(!figures && !error);
}

// Replaces both members at once, so passing neither figures nor an error brings the spinner back.
void AIPane::showUsage(std::optional<ManagedAI::Usage> usage, std::optional<QString> error)
{
    m_usage = std::move(usage);
    m_usageError = std::move(error);
    applyUsage();
}

QCoro::Task<void> AIPane::loadUsage()
{
    return loadUsageIn(QPointer<AIPane>(this), m_deps.usage);
}

// Touches the pane only through the guarded pointer, since the pane can be destroyed while the
// request is pending. Both parameters are taken by value so that they live in the coroutine's
// frame; a reference to the pane's own function would dangle once the pane is gone.
QCoro::Task<void> AIPane::loadUsageIn(QPointer<AIPane> self, std::function<QCoro::Task<ManagedAI::Usage>()> usage)
{
    if (!usage)
        co_return;
    std::optional<ManagedAI::Usage> loaded;
    std::exception_ptr error;
    try {
        loaded = co_await usage();
    } catch (...) {
        // Kept for the code below, so a failed request ends as a log entry and a message and does
        // not leave the coroutine as an exception.
        error = std::current_exception();
    }
    if (error) {
        const AIPaneContent::UsageFailure failure = AIPaneContent::usageFailure(error);
        // Logged before the pane is checked, so a failure is recorded even when no pane is left to
        // show it.
        Log::shared().write(failure.level, Log::Category::kavri, QStringLiteral("usage.failed"), failure.message,
                            failure.fields);
        if (self) {
            // Figures from an earlier load stay shown.
            self->m_usageError = failure.message;
            self->applyUsage();
        }
        co_return;
    }
    if (!self)
        co_return;
    self->m_usage = loaded;
    // Drops the message of an earlier failure, which the new figures supersede.
    self->m_usageError.reset();
    self->applyUsage();
}

// Refreshes the usage and arms the clear button again, undoing all that its click handler changed:
// the flag, the text, the accessible name and the disabled state.
void AIPane::cameForward()
{
    Async::startVoid(loadUsage());
    m_cleared = false;
    m_clear->setText(tr("Clear Prep Notes"));
    m_clear->setAccessibleName(m_clear->text());
    m_clear->setEnabled(true);
}

void AIPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // only a show made by the program itself starts a load here.
    if (!event->spontaneous())
        Async::startVoid(loadUsage());
}
