/*
 * Builds a card for one meeting's prep note and keeps it current. Changes arrive through the
 * setters and through model and theme signals, and most end in refresh(). That picks a content
 * kind from the key flag and the state, rebuilds the content widgets only when the kind differs,
 * and then writes the current values into them. buildContent() therefore has to run before
 * updateContent(), which uses the parts of its kind without null checks. Edits leave through a
 * closure on a shared save target, which the card adjusts while an editor is alive, and button
 * callbacks read the note at the time they are called.
 */
#include "Views/Meeting/Prep/PrepNoteCard.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "Platform/BrowserOpener.h"
#include "Presentation/NoteStyle.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/Log.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Meeting/Prep/LoadingPlaceholder.h"
#include "Views/Meeting/Prep/PeopleBriefList.h"
#include "Views/Meeting/Prep/SinceLastView.h"
#include "Views/Meeting/Prep/SourcesList.h"
#include "Views/Meeting/Prep/UnsavedNoteNotice.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/RatingButtons.h"
#include "Views/Shared/SeparatedLine.h"
#include "Views/Shared/WrappingPolicy.h"
#include "Views/Shared/PlainToolTip.h"
#include "Views/Shared/LabelColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr qreal headerButtonSize = 20;
constexpr int collapsedLines = 5;

// Plain text format keeps failure texts and warnings literal: a "<b>" in one is shown as typed
// instead of being taken as markup.
QLabel *wrapping(const QString &text, qreal size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(size));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(wrappingPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    return label;
}

// A warning-coloured text led by the warning triangle; the text label is returned.
QLabel *warningLabel(const QString &text, qreal size, QWidget *parent, QBoxLayout *into)
{
    // The holder keeps the triangle and the text together as one layout entry. Callers get only
    // the label, so hiding the whole line means going through its parentWidget(), as
    // updateContent() does for m_failure.
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *icon = new Glyph(u"exclamationmark.triangle.fill"_symbol, size, QFont::Normal, holder);
    icon->setColor(Tone::warning());
    auto *label = wrapping(text, size, holder);
    setLabelColor(label, Tone::warning());
    // Top alignment keeps the triangle beside the first line when the text wraps onto several.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    into->addWidget(holder);
    return label;
}

} // namespace

// A null browser falls back to the system one. m_kind already holds the right choice here, yet
// nothing is built for it; m_built stays false until the refresh() at the end builds the first
// content.
PrepNoteCard::PrepNoteCard(AppModel &model, const Meeting &meeting, const std::optional<PrepState> &state,
                           const std::optional<std::vector<BriefItem>> &people, bool hasKavriKey,
                           std::function<void(bool)> onGenerate, std::function<void()> openSettings,
                           std::shared_ptr<BrowserOpener> browser, QWidget *parent)
    : QWidget(parent), m_model(model), m_meeting(meeting), m_state(state), m_peopleItems(people),
      m_hasKavriKey(hasKavriKey), m_onGenerate(std::move(onGenerate)), m_openSettings(std::move(openSettings)),
      m_browser(browser ? std::move(browser) : BrowserOpener::system()),
      m_kind(PrepNoteCardContent::choose(hasKavriKey, state))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);

    // The header: the mark, the title and, for a ready note, its buttons.
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    auto *mark = new Glyph(u"kavri"_symbol, 9.5, QFont::DemiBold, this);
    m_title = new QLabel(tr("PREP NOTE"), this);
    QFont titleFont = Theme::font(10, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(titleFont);
    header->addWidget(mark, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_headerButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_headerButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    // The context is put together when the callback runs, so it uses the note, edit and clock of
    // that moment, including a clock given later through setClock(). Without a ready note it
    // carries little more than the "prep" label.
    m_rating = new RatingButtons(
        [this]() -> FeedbackContext {
            const PrepNote *note = readyNote();
            if (!note)
                return FeedbackContext{QStringLiteral("prep"), {}, std::nullopt};
            return PrepNoteCardContent::ratingContext(*note, m_meeting, edit().has_value(),
                                                      PrepNoteCardContent::RatedFrom::note,
                                                      m_clock->now());
        },
        tr("What was off about this prep note?"), QString(), true, m_headerButtons);
    m_share = new IconButton(u"square.and.arrow.up"_symbol, tr("Share to Slack…"), headerButtonSize, [this] { share(); },
                             m_headerButtons);
    m_copy = new CopyButton([this] { return sharedText(); }, headerButtonSize, m_headerButtons);
    // The argument is the force flag: true here and for "Try again", false for "Generate".
    m_regenerate = new IconButton(u"arrow.clockwise"_symbol, PrepNoteCardContent::regenerateHelp(false), headerButtonSize,
                                  [this] {
                                      if (m_onGenerate)
                                          m_onGenerate(true);
                                  },
                                  m_headerButtons);
    // The casts give the braced list a single element type; four different pointer classes could
    // not be deduced together.
    for (QWidget *button : {static_cast<QWidget *>(m_rating), static_cast<QWidget *>(m_share),
                            static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_regenerate)})
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    header->addWidget(m_headerButtons, 0, Qt::AlignVCenter);
    m_layout->addLayout(header);

    // The content has a widget and layout of its own, so a rebuild can empty it without touching
    // the header above or the people briefs, which are appended to m_layout below it.
    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(8);
    m_layout->addWidget(m_content);

    connect(&model, &AppModel::noteEditsChanged, this, &PrepNoteCard::refresh);
    connect(&model, &AppModel::regenerateFailuresChanged, this, &PrepNoteCard::refresh);
    connect(&Theme::shared(), &Theme::changed, this, &PrepNoteCard::refresh);
    // Must come last: it uses the header widgets and the content layout made above.
    refresh();
}

PrepNoteCard::~PrepNoteCard() = default;

void PrepNoteCard::setMeeting(const Meeting &meeting)
{
    if (meeting == m_meeting)
        return;
    m_meeting = meeting;
    // The running editor's save closure shares this target, so changing it in place makes later
    // saves use the new meeting without a new editor.
    if (m_saveTarget)
        m_saveTarget->meeting = meeting;
    refresh();
}

void PrepNoteCard::setState(const std::optional<PrepState> &state)
{
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

// The briefs play no part in choosing the content kind, so only their list is updated and the
// note's widgets are left alone.
void PrepNoteCard::setPeople(const std::optional<std::vector<BriefItem>> &people)
{
    if (people == m_peopleItems)
        return;
    m_peopleItems = people;
    updatePeople();
}

void PrepNoteCard::setHasKavriKey(bool hasKavriKey)
{
    if (hasKavriKey == m_hasKavriKey)
        return;
    // The flag takes part in choosing the kind, so flipping it can replace the whole content.
    m_hasKavriKey = hasKavriKey;
    refresh();
}

void PrepNoteCard::setTextEditingKey(TextEditingKey *key)
{
    // Held in a QPointer, so it reads as null once the key is destroyed. It is kept even without
    // an editor because buildContent() hands it to each editor it makes later.
    m_editingKey = key;
    if (m_editor)
        m_editor->setTextEditingKey(key);
}

void PrepNoteCard::setClock(std::shared_ptr<Async::Clock> clock)
{
    // Null puts the system clock back, so m_clock can be used without a check elsewhere.
    m_clock = clock ? std::move(clock) : Async::Clock::system();
    if (m_editor)
        m_editor->setClock(m_clock);
    // The sources line reads the time.
    refresh();
}

// Looks the edit up in the model on each call instead of caching it, so a change there shows at
// the next refresh. No entry for this meeting gives nullopt, which is different from an edit whose
// text is empty.
std::optional<NoteEdit> PrepNoteCard::edit() const
{
    const auto &edits = m_model.noteEdits();
    const auto found = edits.constFind(m_meeting.id);
    if (found == edits.constEnd())
        return std::nullopt;
    return *found;
}

// Null unless the state is ready. Fetch it again for each use instead of storing it, since
// setState() replaces the state it comes from.
const PrepNote *PrepNoteCard::readyNote() const
{
    return m_state && m_state->isReady() ? m_state->note() : nullptr;
}

QString PrepNoteCard::sharedText() const
{
    // Without a ready note the text passed on is empty and the edit is all there is to share.
    const PrepNote *note = readyNote();
    return PrepNoteCardContent::sharedText(note ? note->text : QString(), edit());
}

std::function<void(const QString &)> PrepNoteCard::save(const QString &base)
{
    // The editor may save after the card is gone (it saves as it dies), so the
    // closure holds what it needs itself; the card updates the base of a
    // regenerated note and the meeting in place.
    m_saveTarget = std::make_shared<SaveTarget>(SaveTarget{m_meeting, base, m_model.accountGeneration()});
    // The closure captures the model and the target, not the card, so the model has to outlive the
    // editors made here. The generation is fixed when the editor is built, while meeting and base
    // may still change; a save after an account switch thus still carries the generation it was
    // typed under. Each call makes a new target, leaving an earlier closure with its own.
    AppModel *model = &m_model;
    return [model, target = m_saveTarget](const QString &text) {
        model->saveNote(target->meeting, target->base, text, target->generation);
    };
}

void PrepNoteCard::refresh()
{
    const PrepNoteCardContent::Kind kind = PrepNoteCardContent::choose(m_hasKavriKey, m_state);
    // A new state of the same kind keeps its widgets: going from one ready note to another only
    // updates the editor, while ready, loading, ready destroys it and builds a new one. m_kind is
    // set before buildContent() because that function switches on it.
    if (!m_built || kind != m_kind) {
        m_kind = kind;
        buildContent();
        m_built = true;
    }
    updateContent();
    updateHeader();
    updatePeople();
    setLabelColor(m_title, Theme::shared().color(Theme::Color::secondaryLabel));
    // The panel's colours are read from the theme while painting, so a theme change needs a
    // repaint as well as new label colours.
    update();
}

void PrepNoteCard::updateHeader()
{
    const PrepNote *note = readyNote();
    const bool shows = PrepNoteCardContent::showsHeaderButtons(m_state);
    // Visibility is settled before the early return, so the buttons also get hidden when the note
    // goes away.
    m_headerButtons->setVisible(shows);
    if (!note)
        return;
    // The identity depends on the generation time as well as the meeting, so it has to be set
    // again after a regeneration.
    m_rating->setIdentity(PrepNoteCardContent::ratingIdentity(m_meeting.id, note->generatedAt));
    m_regenerate->setHelp(PrepNoteCardContent::regenerateHelp(edit().has_value()));
}

void PrepNoteCard::updatePeople()
{
    // Missing and empty lists are treated alike: the widget is deleted instead of hidden, so
    // people() returns null and no spacing is left behind. Deleting a null pointer does nothing,
    // which covers repeated calls.
    const bool shows = m_peopleItems && !m_peopleItems->empty();
    if (!shows) {
        delete m_people;
        m_people = nullptr;
        return;
    }
    if (!m_people) {
        m_people = new PeopleBriefList(*m_peopleItems, this);
        m_layout->addWidget(m_people);
    } else {
        m_people->setPeople(*m_peopleItems);
    }
}

void PrepNoteCard::buildContent()
{
    // The editor goes with its content; it saves what was typed as it goes.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        // Deleting a widget takes its children with it, such as the icon and label in a warning
        // holder; the layout item is separate and has to be freed too.
        delete item->widget();
        delete item;
    }
    // These would otherwise point to deleted widgets. Each kind then sets only its own parts, so
    // null means the part does not belong to the current content.
    m_editor = nullptr;
    m_action = nullptr;
    m_notice = nullptr;
    m_failure = nullptr;
    m_sourcesLine = nullptr;
    m_sinceLast = nullptr;
    m_sources = nullptr;
    m_warnings = nullptr;
    m_warningsText = nullptr;
    m_accounts = nullptr;
    m_placeholder = nullptr;
    m_unsavedNotice = nullptr;

    using Kind = PrepNoteCardContent::Kind;
    const QString placeholder = tr("Add your notes…");
    switch (m_kind) {
    case Kind::notConfigured:
        m_notice = wrapping(tr("Prep notes are written by the AI service, which isn't set up yet. You can still write "
                               "your own notes below."),
                            12, m_content);
        m_contentLayout->addWidget(m_notice);
        m_action = new PillButton(tr("AI Settings"), u"gearshape"_symbol, PillButton::Style::subtle(), std::nullopt,
                                  [this] {
                                      if (m_openSettings)
                                          m_openSettings();
                                  },
                                  m_content);
        m_contentLayout->addWidget(m_action, 0, Qt::AlignLeft);
        // With no generated note the base is empty, both for the editor and for what it saves
        // against.
        m_editor = new EditableNote(QString(), edit(), collapsedLines, placeholder, save(QString()),
                                    m_clock, m_content);
        if (m_editingKey)
            m_editor->setTextEditingKey(m_editingKey);
        m_contentLayout->addWidget(m_editor);
        break;
    case Kind::noNote:
        m_action = new PillButton(tr("Generate"), u"kavri"_symbol, PillButton::Style::subtle(), std::nullopt,
                                  [this] {
                                      if (m_onGenerate)
                                          m_onGenerate(false);
                                  },
                                  m_content);
        m_editor = new EditableNote(QString(), edit(), collapsedLines, placeholder, save(QString()),
                                    m_clock, m_content);
        if (m_editingKey)
            m_editor->setTextEditingKey(m_editingKey);
        // updateContent puts them in order.
        m_contentLayout->addWidget(m_action, 0, Qt::AlignLeft);
        m_contentLayout->addWidget(m_editor);
        break;
    case Kind::loading:
        // This kind has no editor, so anything being typed ends with the previous content and no
        // unsaved notice is added below.
        m_placeholder = new LoadingPlaceholder(PrepNoteCardContent::loadingText(), m_content);
        m_contentLayout->addWidget(m_placeholder);
        break;
    case Kind::failed:
        // updateContent() rewrites this label, so a second failure with another text needs no
        // rebuild.
        m_notice = warningLabel(m_state ? m_state->failureText() : QString(), 12, m_content, m_contentLayout);
        m_action = new PillButton(tr("Try again"), u"arrow.clockwise"_symbol, PillButton::Style::subtle(), std::nullopt,
                                  [this] {
                                      if (m_onGenerate)
                                          m_onGenerate(true);
                                  },
                                  m_content);
        m_contentLayout->addWidget(m_action, 0, Qt::AlignLeft);
        break;
    case Kind::ready: {
        // The parts of a ready note start out blank or with placeholder values. refresh() calls
        // updateContent() straight after, which fills them and hides those that have nothing to
        // show.
        m_failure = warningLabel(tr("Couldn't regenerate. Showing the previous note."), 11, m_content, m_contentLayout);
        const PrepNote *note = readyNote();
        const QString base = note ? note->text : QString();
        // The editor and its save target start from the same base text; updateContent() keeps the
        // two equal afterwards.
        m_editor = new EditableNote(base, edit(), collapsedLines, placeholder, save(base), m_clock, m_content);
        if (m_editingKey)
            m_editor->setTextEditingKey(m_editingKey);
        m_contentLayout->addWidget(m_editor);
        m_sinceLast = new SinceLastView({}, m_content);
        m_contentLayout->addWidget(m_sinceLast);
        m_sourcesLine = new SeparatedLine(m_content);
        m_sourcesLine->setFont(Theme::font(11));
        m_contentLayout->addWidget(m_sourcesLine);
        m_sources = new SourcesList({}, m_browser, m_content);
        m_contentLayout->addWidget(m_sources);
        m_warnings = new QWidget(m_content);
        auto *warnings = new QVBoxLayout(m_warnings);
        warnings->setContentsMargins(0, 0, 0, 0);
        warnings->setSpacing(4);
        m_warningsText = wrapping(QString(), 11, m_warnings);
        warnings->addWidget(m_warningsText);
        m_accounts = new QPushButton(tr("Check accounts in Settings…"), m_warnings);
        m_accounts->setFlat(true);
        m_accounts->setCursor(Qt::PointingHandCursor);
        m_accounts->setFont(Theme::font(11, QFont::DemiBold));
        connect(m_accounts, &QPushButton::clicked, this, &PrepNoteCard::openAccounts);
        warnings->addWidget(m_accounts, 0, Qt::AlignLeft);
        m_contentLayout->addWidget(m_warnings);
        break;
    }
    }
    // Under the note, while its edit could not be written to disk.
    if (m_editor) {
        m_unsavedNotice = new UnsavedNoteNotice(m_model, m_meeting.id, m_content);
        // Placed by the editor's index, not at the end. In a ready note the failure line is 0 and
        // the editor 1, so the notice goes in at 2, ahead of the recap and sources.
        m_contentLayout->insertWidget(m_contentLayout->indexOf(m_editor) + 1, m_unsavedNotice);
    }
}

void PrepNoteCard::updateContent()
{
    using Kind = PrepNoteCardContent::Kind;
    const std::optional<NoteEdit> current = edit();
    switch (m_kind) {
    case Kind::notConfigured:
        setLabelColor(m_notice, Theme::shared().color(Theme::Color::secondaryLabel));
        m_editor->setEdit(current);
        break;
    case Kind::noNote: {
        m_editor->setEdit(current);
        // The user's own note stays on top; an empty field sits below "Generate".
        const bool editorFirst = PrepNoteCardContent::editorAboveGenerate(current.has_value());
        const int editorIndex = m_contentLayout->indexOf(m_editor);
        // Initially the order is Generate 0, editor 1, notice 2. When editorFirst turns true,
        // index 1 does not match, the editor and notice are taken out, and they return at 0 and 1
        // with Generate at 2. If the order already fits, nothing is moved.
        if ((editorIndex == 0) != editorFirst) {
            // The line of an unsaved edit goes with the note.
            m_contentLayout->removeWidget(m_unsavedNotice);
            // removeWidget() takes the editor out of the layout only; it remains the same child
            // widget with its text, so the move does not rebuild it.
            m_contentLayout->removeWidget(m_editor);
            m_contentLayout->insertWidget(editorFirst ? 0 : 1, m_editor);
            m_contentLayout->insertWidget(m_contentLayout->indexOf(m_editor) + 1, m_unsavedNotice);
        }
        break;
    }
    case Kind::loading:
        break;
    case Kind::failed:
        m_notice->setText(m_state ? m_state->failureText() : QString());
        break;
    case Kind::ready: {
        const PrepNote *note = readyNote();
        if (!note)
            break;
        // A failed regeneration is kept apart from the state, so the earlier note can stay on
        // screen with this line above it.
        const auto failure = m_model.regenerateFailures().constFind(m_meeting.id);
        const bool failed = failure != m_model.regenerateFailures().constEnd();
        m_failure->parentWidget()->setVisible(failed);
        // An empty help text also clears the tooltip left by an earlier failure.
        const QString help = failed ? PlainToolTip::from(*failure) : QString();
        m_failure->parentWidget()->setToolTip(help);
        m_failure->setToolTip(help);

        // A regenerated note saves against its own text.
        m_saveTarget->base = note->text;
        // The editor's base has to match the target's, because text typed in this editor is saved
        // together with the target's base.
        m_editor->setBase(note->text);
        m_editor->setEdit(current);
        m_sinceLast->setVisible(note->sinceLast.has_value());
        // Without a recap the view is merely hidden and keeps its old values until a note brings a
        // new one.
        if (note->sinceLast)
            m_sinceLast->setSince(*note->sinceLast);

        const Theme &theme = Theme::shared();
        // Worked out against the clock's current time and renewed only when refresh() runs; no
        // timer here moves it on.
        const QString summary = note->sourceSummary(m_clock->now());
        // Lines break between the pieces, never at a "·".
        QList<SeparatedLine::Piece> pieces;
        for (const QString &piece : PrepNoteCardContent::footerPieces(summary))
            pieces.append({piece, theme.color(Theme::Color::secondaryLabel)});
        // The visible line is split into coloured pieces, so the accessible name gets the same
        // information as one continuous string.
        QString spoken = summary;
        if (current) {
            QColor user = NoteStyle::userColor();
            // Scales the colour's own alpha instead of replacing it: 1.0 becomes 0.8, and 0.5
            // becomes 0.4.
            user.setAlphaF(user.alphaF() * 0.8);
            spoken += PrepNoteCardContent::editedMarker(current->editedAt);
            pieces.append({PrepNoteCardContent::editedText(current->editedAt), user,
                           PrepNoteCardContent::editedSeparator()});
        }
        m_sourcesLine->setPieces(pieces);
        m_sourcesLine->setAccessibleName(spoken);

        m_sources->setVisible(!note->sources.empty());
        m_sources->setSources(note->sources);

        // Hiding the block hides the accounts button too, so that link appears only beside at
        // least one warning.
        m_warnings->setVisible(!note->warnings.isEmpty());
        // One label shows them all, one per line: "A" and "B" become "A\nB".
        m_warningsText->setText(note->warnings.join(QLatin1Char('\n')));
        setLabelColor(m_warningsText, Tone::warning());
        // Changes one role in a copy of the button's palette, so its other colours are kept.
        QPalette accent = m_accounts->palette();
        accent.setColor(QPalette::ButtonText, theme.color(Theme::Color::accent));
        m_accounts->setPalette(accent);
        break;
    }
    }
}

// A child that has not been shown yet also reports isHidden(), so that test alone would drop parts
// just built. The explicit show/hide attribute is set once setVisible() has been called; both
// together mean the part was hidden on purpose. Layout items without a widget are skipped.
QList<QWidget *> PrepNoteCard::contentOrder() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_contentLayout->count(); ++i)
        // A part the card hid is left out; a new part the layout has yet to show is in.
        if (QWidget *widget = m_contentLayout->itemAt(i)->widget();
            widget && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            out.append(widget);
    return out;
}

void PrepNoteCard::share()
{
    const PrepNote *note = readyNote();
    if (!note)
        return;
    // The popover is closed before the signal asks for the share window. A note without a recap
    // sends nullopt, not an empty string.
    AppActions::call(AppActions::closePopover);
    std::optional<QString> sinceLast;
    if (note->sinceLast)
        sinceLast = note->sinceLast->text;
    emit shareRequested(m_meeting, sharedText(), sinceLast);
}

void PrepNoteCard::openAccounts()
{
    const PrepNote *note = readyNote();
    // Only the number of warnings is logged, not their text; it is 0 if the note has gone by the
    // time of the click.
    const qsizetype count = note ? note->warnings.size() : 0;
    Log::shared().write(Log::Level::info, Log::Category::prep, QStringLiteral("warning.open_accounts"), std::nullopt,
                        Log::Fields{{QStringLiteral("warnings"), count}});
    // The action is a replaceable hook and may be unset; the click is logged either way.
    if (AppActions::openSettingsPane)
        AppActions::openSettingsPane(AppActions::SettingsPane::accounts);
}

void PrepNoteCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked on each show event, not when the state changes, so a card that is not on screen
    // requests no briefs from here.
    if (PrepNoteCardContent::ensuresBriefs(m_state))
        m_model.ensurePersonBriefs(m_meeting);
}

void PrepNoteCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void PrepNoteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    // A 1-wide pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget. At width 100 the box runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to
    // 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, theme.color(Theme::Color::controlBackground, 0.6));
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.06), 1));
    painter.drawPath(shape);
}
