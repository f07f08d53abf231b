/*
 * Runs the feedback form from typing to delivery. State lives in members (text, toggles,
 * attachments, phase), so rebuild() can throw the widgets away and refresh() can derive what they
 * show. Images and files are read on pool threads by coroutines, which hold back sending through
 * m_reading. submit() takes a snapshot of the form and deliver() sends it, falling back to mail
 * when that fails. Each coroutine copies the cancel token and guards the view with a QPointer, and
 * checks both after a wait before touching members again.
 */
#include "Views/Feedback/FeedbackView.h"

#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/Feedback.h"
#include "Platform/MailOpener.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Presentation/AppPalette.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/TextCut.h"
#include "Views/Feedback/AddScreenshotButton.h"
#include "Views/Feedback/FeedbackMessageEditor.h"
#include "Views/Feedback/ScreenshotTile.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/MiniSpinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int feedbackContentWidth = FeedbackView::viewWidth - 2 * FeedbackView::margin;
// At most this many refused files are named under the strip.
constexpr int refusalsShown = 3;

Log &logOf(Log *log) { return log ? *log : Log::shared(); }

// Plain text format keeps file names and addresses from being read as markup. The maximum width
// makes long texts wrap inside the margins.
QLabel *feedbackLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(size, weight));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMaximumWidth(feedbackContentWidth);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QVBoxLayout *feedbackColumn(QWidget *holder, int spacing)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QString trimmed(const QString &text) { return text.trimmed(); }

// Blocks in a nested event loop until the dialog closes, so the view's state may have changed on
// return. Cancelling gives an empty list.
QStringList chooseWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent, FeedbackView::tr("Choose screenshots to attach"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(FeedbackView::tr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    dialog.setOption(QFileDialog::ReadOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

// m_reporting is read once here and decides which form is built for the life of the view;
// deliver() asks again before it sends.
FeedbackView::FeedbackView(Setup setup, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      m_setup(std::move(setup)),
      m_close(std::move(close)),
      m_attachments(logOf(m_setup.log)),
      m_reporting(ErrorReporting::isRunning()),
      m_text(m_setup.draft)
{
    setFixedWidth(viewWidth);
    setAutoFillBackground(true);
    setAcceptDrops(m_reporting);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(spacing);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // The shortcuts work while the focus is on the view or on one of its children, and not
    // elsewhere in the window.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] { m_close(); }, Qt::WidgetWithChildrenShortcut);
    // Return and the keypad's Enter are different key codes, so each gets its own shortcut.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        new QShortcut(keys, this, this, &FeedbackView::submit, Qt::WidgetWithChildrenShortcut);
    // Ctrl+V with the focus outside the message field (on a toggle, a
    // button): images become screenshots, text goes into the field.
    new QShortcut(QKeySequence::Paste, this, this, [this] {
        if (m_phase != Phase::editing || !m_editor)
            return;
        const QMimeData *data = QApplication::clipboard()->mimeData();
        if (data && takeImages(data, QStringLiteral("paste")))
            return;
        m_editor->setFocus(Qt::ShortcutFocusReason);
        // The paste comes back through the image taker, which declines the same clipboard data
        // again, and so the text is inserted.
        m_editor->paste();
    }, Qt::WidgetWithChildrenShortcut);

    connect(&m_attachments, &FeedbackAttachments::imagesChanged, this, [this] {
        // New tiles may change the tab order and the focus, so the strip is rebuilt before
        // refresh() sizes the form. A change of notice needs the refresh alone.
        rebuildStrip();
        refresh();
    });
    connect(&m_attachments, &FeedbackAttachments::noticeChanged, this, &FeedbackView::refresh);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        // Labels take their fonts and colours when they are made, so a theme change rebuilds them
        // all. The palette comes first.
        applyTheme();
        rebuild();
    });
    applyTheme();
    rebuild();
}

FeedbackView::~FeedbackView()
{
    // Coroutines still waiting hold a copy of this token and stop when they resume.
    m_token.cancel();
}

// Gives the name shown after "About:". "settings.general" matches by its prefix and gives
// Settings, while a bare "settings" matches nothing. An unknown feature gives nullopt, and form()
// then leaves the line out.
std::optional<QString> FeedbackView::featureName(const QString &feature)
{
    if (feature == QLatin1String("prep"))
        return tr("Prep note");
    if (feature == QLatin1String("brief"))
        return tr("Daily briefing");
    if (feature == QLatin1String("search"))
        return tr("Search");
    if (feature == QLatin1String("agenda.today") || feature == QLatin1String("agenda.day"))
        return tr("Agenda");
    if (feature == QLatin1String("signin"))
        return tr("Sign-in");
    if (feature == QLatin1String("share.slack"))
        return tr("Share to Slack");
    if (feature.startsWith(QLatin1String("settings.")))
        return tr("Settings");
    return std::nullopt;
}

QString FeedbackView::message() const
{
    return m_text;
}

QList<QAbstractButton *> FeedbackView::removeButtons() const
{
    QList<QAbstractButton *> out;
    // There is no strip on the thanks screen or with reporting off.
    if (!m_strip)
        return out;
    for (ScreenshotTile *tile : m_strip->findChildren<ScreenshotTile *>(Qt::FindDirectChildrenOnly))
        out.push_back(tile->removeButton());
    return out;
}

void FeedbackView::applyTheme()
{
    setPalette(AppPalette::window(palette(), Theme::Color::secondaryLabel));
}

void FeedbackView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Replaces the whole screen by the one for the current phase. What the user entered comes back
// from the members; the caret goes to the end of the text, and the field's undo history is lost.
void FeedbackView::rebuild()
{
    // Read before the old screen is hidden, since hiding takes the focus away.
    const bool editorFocused = m_editor && m_editor->hasFocus();
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        // Deleted later, so the old widgets stay valid until control is back in the event loop.
        m_current->deleteLater();
    }
    // All pointers are cleared first, because the next screen sets just those it has: thanks()
    // sets none, and form() leaves out the strip and toggles with reporting off. refresh() and
    // rebuildStrip() rely on null meaning "not on this screen".
    m_editor = nullptr;
    m_strip = nullptr;
    m_add = nullptr;
    m_hint = nullptr;
    m_notice = nullptr;
    m_refusalLabel = nullptr;
    m_privacy = nullptr;
    m_mailNote = nullptr;
    m_sending = nullptr;
    m_emailToggle = nullptr;
    m_diagnosticsToggle = nullptr;
    m_cancel = nullptr;
    m_send = nullptr;
    m_current = m_phase == Phase::sent ? thanks() : form();
    m_layout->addWidget(m_current);
    m_current->show();
    if (m_phase != Phase::sent) {
        rebuildStrip();
        refresh();
        // The field takes the focus before the view is first shown, and later if it had it before
        // the rebuild. Otherwise a theme change would pull the focus away from another control.
        if (editorFocused || !isVisible())
            m_editor->setFocus(Qt::OtherFocusReason);
    }
    adjustSize();
}

QWidget *FeedbackView::form()
{
    const Theme &theme = Theme::shared();
    const QColor secondary = theme.color(Theme::Color::secondaryLabel);
    auto *screen = new QWidget;
    auto *layout = feedbackColumn(screen, spacing);

    // The question, and what it is about.
    auto *header = new QWidget;
    auto *headerColumn = feedbackColumn(header, 4);
    const QString title =
        m_setup.prompt ? *m_setup.prompt : tr("What happened, or what would make Quorvanta better?");
    QLabel *titleLabel = feedbackLabel(title, 13, QFont::DemiBold, theme.color(Theme::Color::label));
    headerColumn->addWidget(titleLabel);
    if (const auto name = featureName(m_setup.context.feature))
        headerColumn->addWidget(feedbackLabel(tr("About: %1").arg(*name), 11, QFont::Normal, secondary));
    layout->addWidget(header);

    m_editor = new FeedbackMessageEditor;
    m_editor->setFixedHeight(130);
    m_editor->setFixedWidth(feedbackContentWidth);
    // Filled before textChanged is connected, so that restoring the text doesn't call back into a
    // form that is half built.
    m_editor->setPlainText(m_text);
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setAccessibleDescription(titleLabel->text());
    m_editor->setImageTaker([this](const QMimeData *data, const QString &source) { return takeImages(data, source); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Kept in a member with every edit, since the field is destroyed by each rebuild.
        m_text = m_editor->toPlainText();
        refresh();
    });
    layout->addWidget(m_editor);

    if (m_reporting) {
        auto *section = new QWidget;
        auto *sectionColumn = feedbackColumn(section, 4);
        sectionColumn->setContentsMargins(0, 2, 0, 0);
        m_strip = new QWidget;
        auto *strip = new QHBoxLayout(m_strip);
        strip->setContentsMargins(0, 0, 0, 0);
        strip->setSpacing(8);
        sectionColumn->addWidget(m_strip);
        m_notice = feedbackLabel(QString(), 11, QFont::Normal, Tone::warning());
        sectionColumn->addWidget(m_notice);
        m_refusalLabel = feedbackLabel(QString(), 11, QFont::Normal, Tone::warning());
        m_refusalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        sectionColumn->addWidget(m_refusalLabel);
        layout->addWidget(section);

        auto *toggles = new QWidget;
        auto *togglesColumn = feedbackColumn(toggles, 6);
        // Without a known address there is no toggle, and submit() then sends no address.
        if (m_setup.email) {
            m_emailToggle = new QCheckBox(tr("Include my email (%1) so you can reply").arg(*m_setup.email));
            m_emailToggle->setFont(Theme::font(12));
            m_emailToggle->setChecked(m_includeEmail);
            connect(m_emailToggle, &QCheckBox::toggled, this, [this](bool on) { m_includeEmail = on; });
            togglesColumn->addWidget(m_emailToggle);
        }
        m_diagnosticsToggle = new QCheckBox(tr("Attach diagnostics (settings and recent app log)"));
        m_diagnosticsToggle->setFont(Theme::font(12));
        m_diagnosticsToggle->setChecked(m_attachDiagnostics);
        m_diagnosticsToggle->setToolTip(tr("Logs contain no note, email, or Slack content, and no keys or tokens."));
        connect(m_diagnosticsToggle, &QCheckBox::toggled, this, [this](bool on) { m_attachDiagnostics = on; });
        togglesColumn->addWidget(m_diagnosticsToggle);
        layout->addWidget(toggles);

        // Starts empty, as do the notice, refusal and mail labels: refresh() fills them and picks
        // the colour.
        m_privacy = feedbackLabel(QString(), 11, QFont::Normal, secondary);
        layout->addWidget(m_privacy);
    }

    // Reports off: the mail note. After a failed hand-off (either road): where to write.
    m_mailNote = feedbackLabel(QString(), 11, QFont::Normal, secondary);
    m_mailNote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_mailNote);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_sending = new QWidget;
    auto *sendingRow = new QHBoxLayout(m_sending);
    sendingRow->setContentsMargins(0, 0, 0, 0);
    sendingRow->setSpacing(6);
    sendingRow->addWidget(new MiniSpinner(12), 0, Qt::AlignVCenter);
    sendingRow->addWidget(feedbackLabel(tr("Sending…"), 11, QFont::Normal, secondary), 0, Qt::AlignVCenter);
    row->addWidget(m_sending, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_close(); });
    row->addWidget(m_cancel);
    // Made last of the members. refresh() returns while m_send is null, so it can't run on a form
    // still being put together.
    m_send = new QPushButton(m_reporting ? tr("Send") : tr("Write Email…"));
    m_send->setDefault(true);
    m_send->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    connect(m_send, &QPushButton::clicked, this, &FeedbackView::submit);
    row->addWidget(m_send);
    layout->addLayout(row);
    return screen;
}

QWidget *FeedbackView::thanks()
{
    auto *screen = new QWidget;
    auto *layout = feedbackColumn(screen, 8);
    layout->setContentsMargins(0, 20, 0, 20);
    auto *mark = new Glyph(u"checkmark.circle.fill"_symbol, 28);
    mark->setColor(Tone::success());
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel *text = feedbackLabel(tr("Thanks! Your feedback was sent."), 13, QFont::DemiBold, Theme::shared().color(Theme::Color::label));
    text->setAlignment(Qt::AlignHCenter);
    text->setMinimumWidth(feedbackContentWidth);
    layout->addWidget(text);
    return screen;
}

// Makes the strip anew from the attachments: one tile per image, then the add button while there
// is room, then the hint if there are no images.
void FeedbackView::rebuildStrip()
{
    if (!m_strip)
        return;
    auto *strip = static_cast<QHBoxLayout *>(m_strip->layout());
    QWidget *focused = QApplication::focusWidget();
    // Has to be found out before the tiles are hidden, as that moves the focus.
    const bool stripFocused = focused && m_strip->isAncestorOf(focused);
    // takeAt() hands over the layout item, which is deleted here, but not its widget, which
    // belongs to the strip.
    while (QLayoutItem *item = strip->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // A tile's own removeRequested can lead here, so the tile must outlive this call; it
            // is hidden at once and deleted later.
            widget->deleteLater();
        }
        delete item;
    }
    m_add = nullptr;
    m_hint = nullptr;
    const auto &images = m_attachments.images();
    QList<ScreenshotTile *> tiles;
    for (qsizetype i = 0; i < images.size(); ++i) {
        auto *tile = new ScreenshotTile(images.at(i), int(i + 1), m_strip);
        connect(tile, &ScreenshotTile::removeRequested, this, [this](const FeedbackImage &image) {
            // Cleared before the removal, so that a refresh the removal sets off no longer shows
            // the old refusals.
            m_refusal.clear();
            m_attachments.remove(image);
        });
        // The frame sits on the strip's centre line; the button stands out above it.
        strip->addWidget(tile, 0, Qt::AlignBottom);
        tile->show(); // now, not on the next turn: the focus may have to move onto it
        tiles.push_back(tile);
    }
    if (images.size() < FeedbackAttachments::limit) {
        auto *add = new AddScreenshotButton(m_strip);
        add->setCompact(!images.isEmpty());
        connect(add, &QAbstractButton::clicked, this, &FeedbackView::chooseFiles);
        strip->addWidget(add, 0, Qt::AlignBottom);
        add->show();
        m_add = add;
    }
    if (images.isEmpty()) {
        m_hint = feedbackLabel(tr("or paste with Ctrl+V, or drop images here"), 11, QFont::Normal,
                           Theme::shared().color(Theme::Color::secondaryLabel));
        // The hint gets what the add button and the spacing of 8 leave: with a button 110 wide,
        // 118 less than the content width.
        m_hint->setMaximumWidth(feedbackContentWidth - (m_add ? m_add->width() : 0) - 8);
        strip->addWidget(m_hint, 1, Qt::AlignVCenter);
    } else {
        strip->addStretch(1);
    }
    strip->activate();
    // Tab goes from the message through the strip, left to right, to the choices and buttons.
    QList<QWidget *> order{m_editor};
    for (ScreenshotTile *tile : tiles)
        order.push_back(tile->removeButton());
    for (QWidget *widget : {static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_emailToggle),
                            static_cast<QWidget *>(m_diagnosticsToggle), static_cast<QWidget *>(m_cancel),
                            static_cast<QWidget *>(m_send)})
        order.push_back(widget);
    // Controls this form doesn't have are null. They must go before the loop, which links each
    // neighbouring pair: message to first remove button, that to the next, and so on.
    order.removeAll(nullptr);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    // The keyboard stays in the strip after a removal.
    if (stripFocused) {
        // The add button is preferred; at the limit there is none, and the last tile's remove
        // button takes the focus.
        if (m_add)
            m_add->setFocus(Qt::OtherFocusReason);
        else if (!tiles.isEmpty())
            tiles.last()->removeButton()->setFocus(Qt::OtherFocusReason);
    }
}

// Brings every widget in line with the members. It can be called at any time and any number of
// times, and does nothing on the thanks screen.
void FeedbackView::refresh()
{
    if (!m_send)
        return;
    const Theme &theme = Theme::shared();
    const bool editing = m_phase == Phase::editing;
    // Send waits for images still being read, so that none the user has added is left out. A text
    // of blanks counts as empty.
    m_send->setEnabled(editing && m_reading == 0 && !trimmed(m_text).isEmpty());
    // Read-only rather than disabled, so the text can still be selected while it is being sent.
    if (m_editor)
        m_editor->setReadOnly(!editing);
    if (m_sending)
        m_sending->setVisible(m_phase == Phase::sending);
    for (QWidget *toggle : {static_cast<QWidget *>(m_emailToggle), static_cast<QWidget *>(m_diagnosticsToggle)})
        if (toggle)
            toggle->setEnabled(editing);
    if (m_strip)
        m_strip->setEnabled(editing);
    if (m_notice) {
        m_notice->setText(m_attachments.notice().value_or(QString()));
        m_notice->setVisible(m_attachments.notice().has_value());
    }
    if (m_refusalLabel) {
        m_refusalLabel->setText(m_refusal);
        m_refusalLabel->setVisible(!m_refusal.isEmpty());
    }
    if (m_privacy) {
        const bool withShots = !m_attachments.images().isEmpty();
        m_privacy->setText(withShots ? tr("What you write and the screenshots are sent as-is — check they show nothing private.")
                                     : tr("What you write is sent as-is, along with which screen you were on."));
        setTextColor(m_privacy, theme.color(withShots ? Theme::Color::secondaryLabel : Theme::Color::tertiaryLabel));
    }
    if (m_mailNote) {
        // A failed mail hand-off goes before the note about reports being off, as both share this
        // label.
        if (m_mailFailed) {
            const auto address = AppInfo::feedbackEmail();
            m_mailNote->setText(address ? tr("Couldn't open your mail app. Please email %1.").arg(*address)
                                        : tr("Couldn't open your mail app."));
            setTextColor(m_mailNote, theme.color(Theme::Color::orange));
            m_mailNote->setVisible(true);
        } else if (!m_reporting) {
            m_mailNote->setText(tr("Crash & error reports are off, so this opens an email instead."));
            setTextColor(m_mailNote, theme.color(Theme::Color::secondaryLabel));
            m_mailNote->setVisible(true);
        } else {
            m_mailNote->setVisible(false);
        }
    }
    // Sizes follow at once (a new tile, a longer note), not on the next turn of the event loop.
    for (QWidget *holder : m_current ? m_current->findChildren<QWidget *>() : QList<QWidget *>())
        if (holder->layout())
            holder->layout()->activate();
    // The screen's own layout comes after its holders, so that it works with their new sizes
    // before adjustSize() reads the result.
    if (m_current && m_current->layout())
        m_current->layout()->activate();
    adjustSize();
}

// Entering or leaving the thanks screen needs other widgets. Between editing and sending a refresh
// is enough, which keeps the field with its caret and undo history. The signal goes out once the
// view shows the new phase.
void FeedbackView::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    const bool rebuilds = m_phase == Phase::sent || phase == Phase::sent;
    m_phase = phase;
    if (rebuilds)
        rebuild();
    else
        refresh();
    emit phaseChanged(phase);
}

// Returns true when the data has been dealt with and the caller must insert nothing. Local files
// go first, then text, then image data: a copied file is attached, a dropped web link has no local
// file and goes on as text, and a picture that comes with text is left to the message.
bool FeedbackView::takeImages(const QMimeData *data, const QString &source)
{
    if (!data)
        return false;
    QStringList files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile());
    if (!m_reporting || m_phase != Phase::editing) {
        // Screenshots are not taken now; a drop of files is refused rather
        // than written into the text as their names.
        return source == QLatin1String("drop") && !files.isEmpty();
    }
    if (!files.isEmpty()) {
        // The kind of file doesn't matter here; readImageFiles() later refuses what isn't a usable
        // image and names it.
        attachFiles(files, source);
        return true;
    }
    // A text paste belongs to the message.
    if (data->hasText())
        return false;
    // Raw formats such as image/png are looked for by name too, besides what Qt itself reports as
    // an image.
    bool offersImage = data->hasImage();
    for (const QString &format : data->formats())
        offersImage = offersImage || format.startsWith(QLatin1String("image/"));
    if (!offersImage)
        return false;
    if (m_attachments.room() == 0) {
        // Full: nothing is decoded; the notice says why.
        FeedbackImage::Offer full;
        full.overLimit = true;
        m_refusal.clear();
        m_attachments.add(full, source);
        refresh();
        return true;
    }
    // The data is copied now (a drop's data goes with its event); the image
    // is decoded on a pool thread.
    Async::startVoid(readHeld(FeedbackImage::held(data), source));
    return true;
}

// The parameters are taken by value, because the caller's temporaries are gone once the coroutine
// first suspends.
QCoro::Task<void> FeedbackView::readHeld(FeedbackImage::Held held, QString source)
{
    QPointer<FeedbackView> self(this);
    // A copy, as m_token itself goes with the view.
    const Async::CancelToken token = m_token;
    // A count rather than a flag, since reads can overlap: after two quick pastes it is 2, and
    // Send comes back when both are done.
    ++m_reading;
    refresh();
    // The pool thread gets its own copy of the data and doesn't touch the view, which may be
    // destroyed meanwhile.
    QFuture<FeedbackImage::Offer> reading = QtConcurrent::run([held] { return FeedbackImage::offered(held); });
    FeedbackImage::Offer offer = co_await std::move(reading);
    // Leaves without touching any member, not even m_reading, as the view may no longer exist.
    if (!self || token.isCancelled())
        co_return;
    --m_reading;
    const qsizetype before = m_attachments.images().size();
    m_refusal.clear();
    m_attachments.add(offer, source);
    // If nothing was added and there is no notice to explain it, the image could not be read, and
    // the user is told so.
    if (m_attachments.images().size() == before && !m_attachments.notice())
        m_refusal = FeedbackImage::describe(FeedbackImage::Refusal::unreadable);
    // Needed even if the attachments didn't change, because m_reading did.
    refresh();
}

namespace {

// What the pool thread hands back: the images read, and one line of text for each file refused.
struct FilesRead {
    FeedbackImage::Offer offer;
    QStringList reasons;
};

// Reads image files one by one, each through the screenshot limits (regular
// files, size, dimensions), and no more than fit: the rest are never opened.
// Runs on a pool thread.
FilesRead readImageFiles(const QStringList &paths, qsizetype room)
{
    FilesRead out;
    for (const QString &path : paths) {
        // Counts the images read, not the paths tried, so a refused file takes up no room. With
        // room for 2 and four paths of which the first is refused, the second and third are read
        // and the fourth sets overLimit unopened.
        if (out.offer.images.size() >= room) {
            out.offer.overLimit = true;
            break;
        }
        // The reason given if fromFile() fails without setting one.
        FeedbackImage::Refusal why = FeedbackImage::Refusal::unreadable;
        if (auto image = FeedbackImage::fromFile(path, &why))
            out.offer.images.push_back(std::move(*image));
        else
            out.reasons.push_back(FeedbackView::tr("%1: %2").arg(QFileInfo(path).fileName(), FeedbackImage::describe(why)));
    }
    return out;
}

} // namespace

void FeedbackView::attachFiles(const QStringList &paths, const QString &source)
{
    // Checked here as well as in chooseFiles(), since the phase may have changed while the dialog
    // was open.
    if (!m_reporting || m_phase != Phase::editing || paths.isEmpty())
        return;
    Async::startVoid(readFiles(paths, source));
}

QCoro::Task<void> FeedbackView::readFiles(QStringList paths, QString source)
{
    QPointer<FeedbackView> self(this);
    const Async::CancelToken token = m_token;
    ++m_reading;
    refresh();
    // Read before the thread starts, which gets the number and not the attachments themselves.
    const qsizetype room = m_attachments.room();
    QFuture<FilesRead> reading = QtConcurrent::run([paths, room] { return readImageFiles(paths, room); });
    FilesRead read = co_await std::move(reading);
    if (!self || token.isCancelled())
        co_return;
    --m_reading;
    QStringList reasons = read.reasons;
    // With 5 refusals the first 3 are listed, followed by "…and 2 more."
    if (reasons.size() > refusalsShown) {
        const qsizetype more = reasons.size() - refusalsShown;
        reasons = reasons.mid(0, refusalsShown);
        reasons.push_back(tr("…and %1 more.").arg(more));
    }
    // Set before add(), so that a refresh set off by a new image shows it. With no refusals the
    // text is empty, which clears the last one.
    m_refusal = reasons.join(QLatin1Char('\n'));
    // What was added meanwhile (another drop, a paste) counts: add() keeps what still fits.
    m_attachments.add(read.offer, source);
    refresh();
}

void FeedbackView::chooseFiles()
{
    if (!m_reporting || m_phase != Phase::editing)
        return;
    // A chooser given in the setup takes the place of the dialog.
    const QStringList files = m_setup.chooseFiles ? m_setup.chooseFiles(window()) : chooseWithDialog(window());
    if (!files.isEmpty())
        attachFiles(files, QStringLiteral("file"));
}

// Sees the keys that the focused child has left unhandled.
void FeedbackView::keyPressEvent(QKeyEvent *event)
{
    // Return sends from anywhere but the message field, where it starts a new line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Asks the button, so that Return follows the same conditions as a click.
        if (m_send && m_send->isEnabled())
            submit();
        // Accepted even when nothing is sent, so that Return doesn't travel on to the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Data that can't be used now is not accepted, so the pointer shows that a drop would do
    // nothing.
    if (m_reporting && m_phase == Phase::editing && data && (data->hasUrls() || data->hasImage()))
        event->acceptProposedAction();
}

void FeedbackView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (m_reporting && m_phase == Phase::editing && data && (data->hasUrls() || data->hasImage()))
        event->acceptProposedAction();
}

void FeedbackView::dropEvent(QDropEvent *event)
{
    if (takeImages(event->mimeData(), QStringLiteral("drop")))
        event->acceptProposedAction();
}

// The shortcuts come here without going through the button, so its conditions are checked again,
// as is a view already dismissed.
void FeedbackView::submit()
{
    if (m_phase != Phase::editing || m_dismissed || m_reading > 0)
        return;
    const QString text = trimmed(m_text);
    if (text.isEmpty())
        return;
    Outgoing outgoing;
    // Only the copy is trimmed; m_text stays as typed for when sending fails and editing goes on.
    outgoing.message = text;
    // With reporting off, just the message is filled in, as the form had no toggles or screenshots
    // to offer.
    if (m_reporting) {
        if (m_emailToggle && m_includeEmail)
            outgoing.email = m_setup.email;
        outgoing.diagnostics = m_attachDiagnostics;
        outgoing.screenshots = m_attachments.jpegs();
    }
    Async::startVoid(deliver(std::move(outgoing)));
}

// Tries the report first, if reporting runs, and then mail. It ends on the thanks screen, with the
// view closed after the hand-off to mail, or back in editing with the failure shown.
QCoro::Task<void> FeedbackView::deliver(Outgoing outgoing)
{
    QPointer<FeedbackView> self(this);
    const Async::CancelToken token = m_token;
    bool delivered = false;
    if (m_reporting && Feedback::reportingRuns()) {
        // Cleared before setPhase(), whose refresh would otherwise show the old failure during the
        // new attempt.
        m_mailFailed = false;
        setPhase(Phase::sending);
        m_spooled = Feedback::send(outgoing.message, outgoing.email, m_setup.context, outgoing.diagnostics,
                                   outgoing.screenshots);
        if (m_spooled) {
            // Until the endpoint has it, the message can still be taken back (dismiss()).
            const Feedback::SpoolItem item = *m_spooled;
            // Waits on a copy of the item, because dismiss() may empty m_spooled meanwhile.
            delivered = co_await Feedback::deliver(item, m_setup.clock, m_setup.deliveryWait, token);
            // A dismissed view must not go on to open the mail app.
            if (!self || token.isCancelled())
                co_return;
            // The wait is over, so dismiss() has nothing left to withdraw.
            m_spooled.reset();
        }
    }

    if (delivered) {
        setPhase(Phase::sent);
        co_await closeLater();
        co_return;
    }
    // Mail carries the message and the context; the address, diagnostics and screenshots are not
    // passed on.
    if (writeMail(outgoing.message)) {
        // Set before m_close(), so that what runs during the close sees it. No member is used
        // after that call, which may destroy the view.
        m_handedToMail = true;
        m_close();
        co_return;
    }
    m_mailFailed = true;
    setPhase(Phase::editing);
    // With reporting off the phase never left editing, so setPhase() returned early and the
    // failure would not be shown without this call.
    refresh();
}

QCoro::Task<void> FeedbackView::closeLater()
{
    QPointer<FeedbackView> self(this);
    const Async::CancelToken token = m_token;
    // The setup's clock, if given, sets the pace of the delay; otherwise the system's does.
    const auto clock = m_setup.clock ? m_setup.clock : Async::Clock::system();
    try {
        co_await clock->sleep(closeDelay, token);
    } catch (...) {
        // An exception from the wait ends it without closing the view.
        co_return;
    }
    if (self && !token.isCancelled())
        m_close();
}

bool FeedbackView::writeMail(const QString &message)
{
    return Feedback::sendByMail(message, m_setup.context, m_setup.mail ? m_setup.mail : MailOpener::system());
}

void FeedbackView::withdrawSpooled()
{
    if (m_spooled)
        Feedback::withdraw(*m_spooled);
    // Emptied after withdrawing, so the same item can't be withdrawn twice.
    m_spooled.reset();
}

// Ends the view's work once; later calls return at the first check.
void FeedbackView::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    // Cancelled before withdrawing, so that a delivery that resumes finds the token cancelled and
    // stops.
    m_token.cancel();
    if (m_phase == Phase::sending)
        withdrawSpooled();
    // The log gets the feature and the length of the trimmed message, not its text.
    if (!isDone())
        logOf(m_setup.log).write(Log::Level::info, Log::Category::ui, QStringLiteral("feedback.cancel"), std::nullopt,
                                 {{QStringLiteral("feature"), m_setup.context.feature},
                                  {QStringLiteral("chars"), static_cast<qint64>(TextCut::characterCount(trimmed(m_text)))}});
}
