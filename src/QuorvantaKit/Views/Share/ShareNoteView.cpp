/*
 * Shows the share model's state as one screen at a time, held as the single item of the view's
 * layout. A change of state either replaces that screen or, when the form stays the form, updates
 * its parts in place so that typing and focus survive. Clicks and keys meet in the same buttons,
 * which start the model's load or send, the sign-in or the close callback; the outcome comes back
 * through the model's signals. The pointers to a screen's parts are shared by all of these paths,
 * so they are cleared and set again with each new screen, and the key shortcuts are re-evaluated
 * after each change.
 */
#include "Views/Share/ShareNoteView.h"

#include "Platform/BrowserOpener.h"
#include "Presentation/ShareSignIn.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Services/Slack/SlackShare.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/Async.h"
#include "Support/Log.h"
#include "Presentation/RecipientFieldState.h"
#include "Presentation/AppPalette.h"
#include "Views/Share/RecipientList.h"
#include "Views/Share/ShareAvatars.h"
#include "Views/Share/SlackRecipientField.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/MiniSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using Screen = ShareNoteContent::Screen;

namespace {
// The width left between the two margins: 440 - 2 * 20 = 400.
constexpr int shareContentWidth = ShareNoteView::viewWidth - 2 * ShareNoteView::margin;

QLabel *shareLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color, bool wraps = true)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(size, weight));
    label->setWordWrap(wraps);
    // Plain text keeps a message that happens to contain markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A wrapping label asks for no more than the room its row gives it (it
// would otherwise ask for some 80 characters and wrap differently).
QLabel *wrapped(QLabel *label, int room)
{
    label->setMaximumWidth(room);
    return label;
}

// A symbol before a wrapping text, the symbol level with the first line.
QWidget *symbolLabel(const QString &symbol, const QString &text, qreal size, const QColor &color, QLabel **textOut = nullptr)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *glyph = new Glyph(symbol, size);
    glyph->setColor(color);
    row->addWidget(glyph, 0, Qt::AlignTop);
    // The text gets what the symbol and the gap of 6 leave: with a symbol 14 wide, 400 - 6 - 14 =
    // 380.
    QLabel *label = wrapped(shareLabel(text, size, QFont::Normal, color), shareContentWidth - 6 - glyph->sizeHint().width());
    row->addWidget(label, 1);
    if (textOut)
        *textOut = label;
    return holder;
}

QVBoxLayout *shareColumn(QWidget *holder, int spacing)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *buttonRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return row;
}

QColor secondary()
{
    return Theme::shared().color(Theme::Color::secondaryLabel);
}

// Runs a model operation as a task nobody waits for; the model stays alive
// until it ends, also when the window has closed.
void run(QCoro::Task<void> task)
{
    Async::startVoid(std::move(task));
}
} // namespace

ShareNoteView::ShareNoteView(std::shared_ptr<SlackShareModel> share, std::unique_ptr<ShareSignIn> signIn,
                             std::function<void()> close, std::shared_ptr<BrowserOpener> browser, ShareAvatars *avatars,
                             QWidget *parent)
    : QWidget(parent),
      m_share(std::move(share)),
      m_signIn(std::move(signIn)),
      m_close(std::move(close)),
      m_browser(std::move(browser)),
      m_avatars(avatars)
{
    setFixedWidth(viewWidth);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(spacing);

    // The keys belong to the whole window, so they work from the moment it
    // shows, before anything in it has the keyboard.
    m_returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this, this, &ShareNoteView::pressPrimary,
                                Qt::WindowShortcut);
    // Qt gives the keypad's Enter a key code of its own, so it needs a second shortcut beside
    // Return.
    m_enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), this, this, &ShareNoteView::pressPrimary,
                               Qt::WindowShortcut);
    m_escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &ShareNoteView::pressCancel,
                                Qt::WindowShortcut);

    SlackShareModel *model = m_share.get();
    connect(model, &SlackShareModel::stateChanged, this, [this] {
        // The form covers several states, sending and a failed send among them. Rebuilding between
        // those would throw away the recipient field with its text and focus, so the form is only
        // refreshed; a move to or from another screen rebuilds.
        const Screen next = ShareNoteContent::screen(m_share->state());
        if (next == Screen::form && m_screen == Screen::form)
            refreshForm();
        else
            rebuild();
    });
    // These changes never choose another screen. They only affect the form's button, notice and
    // shortcuts, so the other screens ignore them.
    for (auto signal : {&SlackShareModel::selectedChanged, &SlackShareModel::channelsUnavailableChanged,
                        &SlackShareModel::peopleUnavailableChanged})
        connect(model, signal, this, [this] {
            if (m_screen == Screen::form)
                refreshForm();
        });
    if (m_signIn) {
        // Any Slack sign-in that ends, here or elsewhere in the app, reloads.
        connect(m_signIn.get(), &ShareSignIn::signingInChanged, this, [this](bool signingIn) {
            // The load starts before the screen is looked at, because a state change it makes may
            // already have rebuilt the view and changed m_screen. A sign-in that begins only
            // redraws, to show its progress.
            if (!signingIn)
                startLoad();
            if (m_screen == Screen::connect)
                rebuild();
            else if (m_screen == Screen::form)
                refreshForm();
        });
        connect(m_signIn.get(), &ShareSignIn::errorChanged, this, [this] {
            if (m_screen == Screen::connect)
                rebuild();
        });
    }
    // Labels, symbols and the preview's style sheet take their colours when they are built, so a
    // new palette alone wouldn't reach them; the whole screen is made again.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        applyTheme();
        rebuild();
    });
    applyTheme();
    rebuild();
}

ShareNoteView::~ShareNoteView() = default;

void ShareNoteView::applyTheme()
{
    // The window's own controls (buttons, the input, the preview) take the
    // scheme's colours too.
    setPalette(AppPalette::window(palette(), Theme::Color::tertiaryLabel));
}

void ShareNoteView::startLoad()
{
    run(m_share->load());
}

void ShareNoteView::startSend()
{
    // Checked again here, not just through the button's enabled state, so that no path into this
    // method starts a send the model's state or a missing recipient rules out.
    if (!ShareNoteContent::canSend(m_share->state(), m_share->selected().has_value()))
        return;
    run(m_share->send());
}

void ShareNoteView::pressPrimary()
{
    // The key goes through the button's own click and so can do nothing a mouse click couldn't.
    // The pointer is null on a screen without a main button.
    if (m_primary && m_primary->isVisible() && m_primary->isEnabled())
        m_primary->click();
}

void ShareNoteView::pressCancel()
{
    if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
        m_cancel->click();
}

// Replaces the current screen by the one the model's state calls for. The order matters: the old
// screen's pointers are dropped first, the builder then sets those its screen has, and only after
// that are the form's contents, the shortcuts and the focus worked out from them.
void ShareNoteView::rebuild()
{
    const auto &state = m_share->state();
    m_screen = ShareNoteContent::screen(state);
    // The call may come from a click on a button inside the old screen, such as "Try again", so
    // that screen can't be deleted while its signal is still running. It is hidden at once and
    // deleted when control is back in the event loop.
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    // The old widgets live on until their deferred deletion, so the guarded pointers wouldn't
    // clear by themselves yet. Whatever the next builder doesn't set stays null: the loading
    // screen, for instance, has neither button.
    m_primary = nullptr;
    m_cancel = nullptr;
    m_field = nullptr;
    m_notice = nullptr;
    m_reconnect = nullptr;
    m_reconnectSpinner = nullptr;
    m_failure = nullptr;
    m_failureText = nullptr;
    m_sendSpinner = nullptr;
    // The recipient list went away with the form, and a stale flag would count as an open list
    // when the form returns.
    if (m_screen != Screen::form && m_pickerOpen)
        m_pickerOpen = false;

    QWidget *next = nullptr;
    switch (m_screen) {
    case Screen::connect: {
        const auto prompt = ShareNoteContent::connectPrompt(state);
        next = connectScreen(prompt ? prompt->title : QString(), prompt ? prompt->button : QString());
        break;
    }
    case Screen::loading:
        next = loadingScreen();
        break;
    case Screen::loadFailed:
        next = loadFailedScreen(state.text);
        break;
    case Screen::form:
        next = formScreen();
        break;
    case Screen::sent:
        next = sentScreen(state.permalink);
        break;
    }
    m_current = next;
    m_layout->addWidget(next);
    next->show();
    // The form's builder makes all its parts without looking at the state; this call sets their
    // texts, visibility and enabled state before the shortcuts are derived.
    if (m_screen == Screen::form)
        refreshForm();
    refreshShortcuts();
    // Screens without a recipient field give the keyboard to their main button. With a field, the
    // focus isn't moved to "Send".
    if (m_primary && !m_field)
        m_primary->setFocus(Qt::OtherFocusReason);
}

void ShareNoteView::refreshShortcuts()
{
    // A disabled shortcut lets the key through to the focused widget, which is how the open
    // recipient list gets Return. On the form the answer therefore depends on the list as well as
    // on the state and the selection; elsewhere the button alone decides.
    const bool returnWorks = m_screen == Screen::form
                                 ? ShareNoteContent::returnSends(m_share->state(), m_share->selected().has_value(), m_pickerOpen)
                                 : (m_primary && m_primary->isEnabled());
    m_returnKey->setEnabled(returnWorks);
    m_enterKey->setEnabled(returnWorks);
    // The loading and sent screens have no "Cancel", so Escape is off there.
    m_escapeKey->setEnabled(m_cancel != nullptr);
}

QWidget *ShareNoteView::connectScreen(const QString &title, const QString &button)
{
    auto *screen = new QWidget;
    auto *layout = shareColumn(screen, spacing);
    layout->addWidget(symbolLabel(u"number"_symbol, title, 13, Theme::shared().color(Theme::Color::label)));

    auto *row = buttonRow();
    row->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_close(); });
    row->addWidget(m_cancel);
    m_primary = new QPushButton(button);
    m_primary->setDefault(true);
    const bool signingIn = m_signIn && m_signIn->isSigningIn();
    // The button needs a sign-in that exists, is available and isn't already running. The screen
    // is rebuilt whenever signing in starts or ends, which keeps this up to date.
    m_primary->setEnabled(m_signIn && !signingIn && m_signIn->isAvailable());
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // Availability can change without a rebuild, so it is asked again at the moment of the
        // click.
        if (m_signIn && m_signIn->isAvailable() && !m_signIn->isSigningIn())
            m_signIn->signIn();
    });
    row->addWidget(m_primary);
    layout->addLayout(row);

    // A sign-in under way hides the error of an earlier attempt; only one of the two lines is ever
    // shown.
    if (signingIn) {
        layout->addWidget(wrapped(shareLabel(tr("Finish signing in in your browser…"), 11, QFont::Normal, secondary()), shareContentWidth));
    } else if (m_signIn && m_signIn->error()) {
        layout->addWidget(wrapped(shareLabel(*m_signIn->error(), 11, QFont::Normal, Tone::error()), shareContentWidth));
    }
    return screen;
}

QWidget *ShareNoteView::loadingScreen()
{
    auto *screen = new QWidget;
    // Keeps some height around the single line of text, which would otherwise make the screen only
    // as tall as itself.
    screen->setMinimumHeight(120);
    auto *row = new QHBoxLayout(screen);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new MiniSpinner(16, MiniSpinner::Shape::arc, tr("In progress")), 0, Qt::AlignVCenter);
    row->addWidget(shareLabel(tr("Loading your Slack channels…"), 13, QFont::Normal, secondary(), false), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return screen;
}

QWidget *ShareNoteView::loadFailedScreen(const QString &message)
{
    auto *screen = new QWidget;
    auto *layout = shareColumn(screen, spacing);
    layout->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_symbol,
                                  tr("Couldn't load your Slack channels.") + QLatin1Char(' ') + message, 12,
                                  Tone::warning()));
    auto *row = buttonRow();
    row->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_close(); });
    row->addWidget(m_cancel);
    m_primary = new QPushButton(tr("Try again"));
    m_primary->setDefault(true);
    // The state changes that follow the load replace this screen, the clicked button included.
    connect(m_primary, &QPushButton::clicked, this, &ShareNoteView::startLoad);
    row->addWidget(m_primary);
    layout->addLayout(row);
    return screen;
}

QWidget *ShareNoteView::formScreen()
{
    auto *screen = new QWidget;
    auto *layout = shareColumn(screen, spacing);

    m_field = new SlackRecipientField(m_share, m_avatars, this);
    // Opening or closing the list changes who owns Return, so the shortcuts follow at once.
    connect(m_field, &SlackRecipientField::openChanged, this, [this](bool open) {
        m_pickerOpen = open;
        refreshShortcuts();
    });
    // Adding the field to the layout makes the screen its parent, so it is deleted together with
    // that screen.
    layout->addWidget(m_field);

    // The reconnect notice: what can't be offered and the way to allow it.
    m_notice = new QWidget;
    auto *noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(8);
    QLabel *noticeText =
        shareLabel(tr("Reconnect Slack to share to channels and meeting attendees too."), 11, QFont::Normal, secondary());
    noticeRow->addWidget(noticeText, 1, Qt::AlignVCenter);
    noticeRow->addSpacing(4);
    m_reconnectSpinner = new MiniSpinner(14, MiniSpinner::Shape::arc, tr("In progress"));
    noticeRow->addWidget(m_reconnectSpinner, 0, Qt::AlignVCenter);
    m_reconnect = new QPushButton(tr("Reconnect Slack…"));
    m_reconnect->setFont(Theme::font(11));
    // The text gets the content width less two gaps of 8, the extra 4 and the button: with a
    // button 120 wide, 400 - 16 - 4 - 120 = 260. The spinner isn't counted because it takes the
    // button's place rather than standing beside it. The font must be set before this, since the
    // button's size hint depends on it.
    wrapped(noticeText, shareContentWidth - 2 * 8 - 4 - m_reconnect->sizeHint().width());
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        if (!m_signIn || !m_signIn->isAvailable())
            return;
        Log::shared().write(Log::Level::info, Log::Category::slack, QStringLiteral("share.reconnect"), std::nullopt,
                            {{QStringLiteral("channels"), m_share->channelsUnavailable()},
                             {QStringLiteral("people"), m_share->peopleUnavailable()}});
        m_signIn->signIn();
    });
    noticeRow->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    layout->addWidget(m_notice);

    // A heading of one line: a wrapping label would ask the window for the
    // height of its text wrapped at a narrow width, left empty below it.
    layout->addWidget(shareLabel(tr("Message"), 12, QFont::DemiBold, Theme::shared().color(Theme::Color::label), false));

    auto *preview = new QPlainTextEdit;
    preview->setReadOnly(true);
    // The text can be selected and copied but not edited. Together with the click focus policy
    // below, Tab passes over the preview while a click still allows keyboard selection.
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preview->setPlainText(SlackShare::preview(m_share->text()));
    preview->setFont(Theme::font(12));
    preview->setFixedHeight(130);
    preview->setAccessibleName(tr("Message"));
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview->setFocusPolicy(Qt::ClickFocus);
    const Theme &theme = Theme::shared();
    // HexArgb writes the alpha as well, as #AARRGGBB. The default form of name() would drop it and
    // draw the faint border at full strength.
    preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 6px; padding: 4px; }")
                               .arg(theme.color(Theme::Color::controlBackground).name(QColor::HexArgb),
                                    theme.color(Theme::Color::label).name(QColor::HexArgb),
                                    theme.color(Theme::Color::label, 0.12).name(QColor::HexArgb)));
    preview->document()->setDocumentMargin(4);
    layout->addWidget(preview);

    // A plain pointer receives the label because symbolLabel() writes through a QLabel **, which
    // the guarded member can't provide. The text stays empty until refreshForm() finds a failed
    // state.
    QLabel *failureText = nullptr;
    m_failure = symbolLabel(u"exclamationmark.triangle.fill"_symbol, QString(), 11, Tone::warning(), &failureText);
    m_failureText = failureText;
    layout->addWidget(m_failure);

    auto *row = buttonRow();
    row->addWidget(shareLabel(tr("Posts as you."), 11, QFont::Normal, secondary(), false), 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_close(); });
    row->addWidget(m_cancel);
    m_primary = new QPushButton(tr("Send"));
    m_primary->setDefault(true);
    // As wide as "Send" also while it shows only the spinner.
    m_primary->setMinimumWidth(m_primary->sizeHint().width());
    connect(m_primary, &QPushButton::clicked, this, &ShareNoteView::startSend);
    m_sendSpinner = new MiniSpinner(14, MiniSpinner::Shape::arc, tr("In progress"));
    // A layout inside the button centres the spinner on its face, where the text was.
    auto *inside = new QHBoxLayout(m_primary);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(m_sendSpinner, 0, Qt::AlignCenter);
    m_sendSpinner->hide();
    row->addWidget(m_primary);
    layout->addLayout(row);

    // The field's list floats over the rows below it.
    m_field->raise();
    return screen;
}

void ShareNoteView::refreshForm()
{
    // The form's parts are all made in formScreen() and cleared together in rebuild(), so this one
    // check covers every pointer used below.
    if (!m_field)
        return;
    const auto &state = m_share->state();
    const bool signingIn = m_signIn && m_signIn->isSigningIn();
    m_notice->setVisible(ShareNoteContent::showsReconnectNotice(m_share->channelsUnavailable(), m_share->peopleUnavailable(),
                                                                !m_share->attendeeEmails().isEmpty()));
    // Exactly one of the spinner and the button is visible, which the width of the notice's text
    // relies on.
    m_reconnectSpinner->setVisible(signingIn);
    m_reconnect->setVisible(!signingIn);
    m_reconnect->setEnabled(m_signIn && m_signIn->isAvailable());

    const bool failed = state.kind == SlackShareModel::State::Kind::failed;
    // The text is emptied as well as hidden, so an old message can't show up when a later send
    // fails.
    m_failureText->setText(failed ? state.text : QString());
    m_failure->setVisible(failed);

    const bool sending = state.kind == SlackShareModel::State::Kind::sending;
    // The spinner replaces the visible text, while the accessible name keeps telling a screen
    // reader what the button is.
    m_primary->setText(sending ? QString() : tr("Send"));
    m_primary->setAccessibleName(tr("Send"));
    m_primary->setEnabled(ShareNoteContent::canSend(state, m_share->selected().has_value()));
    m_sendSpinner->setVisible(sending);
    // Return on the form depends on the same state and selection as the button, so both are
    // updated in one go.
    refreshShortcuts();
}

// Confirms the send. The link button appears only when the model has a permalink; without one,
// "Done" stands alone. No "Cancel" is set, and Return presses "Done".
QWidget *ShareNoteView::sentScreen(const std::optional<QUrl> &url)
{
    auto *screen = new QWidget;
    auto *layout = shareColumn(screen, spacing);
    layout->setContentsMargins(0, 16, 0, 16);
    auto *check = new Glyph(u"checkmark.circle.fill"_symbol, 28);
    check->setColor(Tone::success());
    layout->addWidget(check, 0, Qt::AlignHCenter);
    layout->addWidget(shareLabel(tr("Shared to Slack."), 13, QFont::DemiBold, Theme::shared().color(Theme::Color::label), false),
                      0, Qt::AlignHCenter);
    auto *row = buttonRow();
    row->addStretch(1);
    if (url) {
        auto *open = new QPushButton(tr("Open in Slack"));
        // The argument refers to the model's own state, which may change before the click, so the
        // button keeps a copy.
        const QUrl link = *url;
        connect(open, &QPushButton::clicked, this, [this, link] {
            if (m_browser)
                m_browser->open(link);
            m_close();
        });
        row->addWidget(open);
    }
    m_primary = new QPushButton(tr("Done"));
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, [this] { m_close(); });
    row->addWidget(m_primary);
    row->addStretch(1);
    layout->addLayout(row);
    return screen;
}
