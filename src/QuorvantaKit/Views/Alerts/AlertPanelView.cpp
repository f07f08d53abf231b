/*
 * Builds the card's widgets once in the constructor, then keeps them current through tick(), which
 * sets the countdown text, notices when the meeting starts and recolours the card. The one-second
 * timer runs between showEvent() and hideEvent(); with a fixed m_now it never starts and the card
 * stays at that moment. m_started links the parts: tick() changes it, applyColors() reads it, and
 * its change to true triggers bounce(). fitLines() cuts the title and the prep text to their line
 * limits before the labels get them.
 */
#include "Views/Alerts/AlertPanelView.h"

#include "Presentation/AlertPanelContent.h"
#include "Presentation/Motion.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/PillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int inset = 16;
constexpr int rowSpacing = 12;
constexpr int bellSize = 14;
constexpr int titleLines = 2;
constexpr int prepLines = 6;
constexpr int bubbleInset = 12;

// The prep text's bubble: a faint tint of the primary colour with rounded corners.
class PrepBubble final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // The colour is looked up at each paint, so applyColors() has nothing to set for the
        // bubble.
        painter.fillPath(path, Theme::shared().color(Theme::Color::label, 0.05));
    }
};

} // namespace

AlertPanelView::AlertPanelView(Meeting meeting, std::optional<QString> prep, Action onJoin, Action onSnooze,
                               Action onOpenNote, Action onDismiss, std::optional<QDateTime> now,
                               std::shared_ptr<Async::Clock> clock, QWidget *parent)
    : QWidget(parent), m_meeting(std::move(meeting)), m_prep(std::move(prep)), m_onJoin(std::move(onJoin)),
      m_onSnooze(std::move(onSnooze)), m_onOpenNote(std::move(onOpenNote)), m_onDismiss(std::move(onDismiss)),
      m_now(std::move(now)), m_clock(clock ? std::move(clock) : Async::Clock::system())
{
    // paintEvent() draws a rounded card, and without this the corners outside it would not be
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    setAccessibleName(tr("Meeting alert"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(rowSpacing);

    // Header: bell and countdown, the dismiss button at the trailing edge.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_bellBox = new QWidget(this);
    const QSizeF bellFrame = Glyph::frame(QStringLiteral("bell.and.waves.left.and.right.fill"), bellSize);
    // The box keeps a fixed size in the header while the bell moves inside it, so the bounce
    // shifts no neighbour. The 6 px extra leave 3 px above and below the bell at rest.
    m_bellBox->setFixedSize(qCeil(bellFrame.width()), qCeil(bellFrame.height()) + 6);
    m_bell = new Glyph(u"bell.and.waves.left.and.right.fill"_symbol, bellSize, QFont::DemiBold, m_bellBox);
    m_bell->move(0, 3);
    header->addWidget(m_bellBox);
    m_countdown = new QLabel(this);
    QFont countdownFont = Theme::font(11, QFont::DemiBold);
    countdownFont.setStyleHint(QFont::System);
    m_countdown->setFont(countdownFont);
    header->addWidget(m_countdown);
    header->addStretch(1);
    m_dismiss = new IconButton(u"xmark"_symbol, tr("Dismiss (Esc)"), 24, [this] {
        if (m_onDismiss)
            m_onDismiss();
    }, this);
    m_dismiss->setAccessibleName(tr("Dismiss"));
    header->addWidget(m_dismiss);
    column->addLayout(header);

    // 400 - 2 * 16 = 368 px for the title; the bubble's own insets leave the prep text 368 - 2 *
    // 12 = 344 px.
    const int textWidth = cardWidth - 2 * inset;

    m_title = new QLabel(this);
    const QFont titleFont = Theme::font(15, QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    // Left to detect the format itself, QLabel could render a title containing tags as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(fitLines(m_meeting.title, titleFont, textWidth, titleLines));
    // The label may show a cut title, so screen readers get the whole one.
    m_title->setAccessibleName(m_meeting.title);
    column->addWidget(m_title);

    m_details = new QLabel(this);
    m_details->setFont(Theme::font(12));
    m_details->setWordWrap(true);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setText(AlertPanelContent::detailsLine(m_meeting));
    column->addWidget(m_details);

    // Without prep text m_bubble and m_prepLabel stay null, which prepText() and applyColors()
    // check for. A prep text that is present but empty still gets a bubble.
    if (m_prep) {
        m_bubble = new PrepBubble(this);
        auto *inside = new QVBoxLayout(m_bubble);
        inside->setContentsMargins(bubbleInset, bubbleInset, bubbleInset, bubbleInset);
        m_prepLabel = new QLabel(m_bubble);
        const QFont prepFont = Theme::font(12);
        m_prepLabel->setFont(prepFont);
        m_prepLabel->setWordWrap(true);
        m_prepLabel->setTextFormat(Qt::PlainText);
        m_prepLabel->setText(fitLines(*m_prep, prepFont, textWidth - 2 * bubbleInset, prepLines));
        m_prepLabel->setAccessibleName(*m_prep);
        inside->addWidget(m_prepLabel);
        column->addWidget(m_bubble);
    }

    // Actions: only those given; with none, the row holds nothing.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // A button exists only when its action is set, which is why these lambdas call the action
    // unchecked, unlike the dismiss ones.
    if (m_onJoin) {
        m_join = new PillButton(tr("Join now"), u"video.fill"_symbol,
                                PillButton::Style::filled(Theme::shared().color(Theme::Color::accent)), std::nullopt,
                                [this] { m_onJoin(); }, this);
        actions->addWidget(m_join);
    }
    if (m_onSnooze) {
        m_remind = new PillButton(tr("Remind at start"), QString(), PillButton::Style::subtle(), std::nullopt,
                                  [this] { m_onSnooze(); }, this);
        actions->addWidget(m_remind);
    }
    if (m_prep && m_onOpenNote) {
        m_openNote = new PillButton(tr("Open note"), QString(), PillButton::Style::subtle(), std::nullopt,
                                    [this] { m_onOpenNote(); }, this);
        actions->addWidget(m_openNote);
    }
    if (m_join || m_remind || m_openNote) {
        actions->addStretch(1);
        column->addLayout(actions);
    } else {
        // A layout that was never added to the column has no parent to delete it.
        delete actions;
    }

    // Escape dismisses and Return joins once the panel has the keyboard.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    if (m_onJoin) {
        // Key_Return is the main key and Key_Enter the one on the keypad; Qt treats them as
        // different keys.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            auto *join = new QShortcut(QKeySequence(key), this);
            join->setContext(Qt::WindowShortcut);
            connect(join, &QShortcut::activated, this, [this] { m_onJoin(); });
        }
    }

    m_bounce = new QVariantAnimation(this);
    m_bounce->setDuration(420);
    m_bounce->setKeyValues({{0.0, 0.0}, {0.35, -4.0}, {0.7, 0.0}, {0.85, -1.5}, {1.0, 0.0}});
    // The values are offsets from the resting y of 3: at 0.35 of 420 ms, 147 ms in, -4 puts the
    // bell at 3 - 4 = -1, and the last step brings it back to 3.
    connect(m_bounce, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_bell->move(0, 3 + qRound(value.toDouble())); });

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AlertPanelView::tick);
    // applyColors() covers the labels and the bell, while update() repaints the card, whose
    // colours paintEvent() reads from the theme.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        applyColors();
        update();
    });

    // Set before the first tick(), so that a card built after the start is red at once and sees no
    // change to bounce for. That tick() also fills the countdown before adjustSize() measures the
    // card.
    m_started = AlertPanelContent::isStarted(m_meeting.start, m_now.value_or(m_clock->now()));
    tick();
    adjustSize();
}

AlertPanelView::~AlertPanelView() = default;

namespace {

// Where each line of `text` starts at `width` with the given wrapping.
QList<int> lineStarts(const QString &text, const QFont &font, int width, QTextOption::WrapMode mode)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's start is used and the next line is created: it
        // decides where this line ends, and so where the next one begins.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

} // namespace

// Keeps the lines before the last as they are and elides everything after them into one line. If
// `lines` is 2 and the text wraps at 0, 30 and 62, the first 30 characters stay and the rest, from
// 30 on, is cut to the width. `lines` must be at least 1, since starts.at(lines - 1) is read.
QString AlertPanelView::fitLines(const QString &text, const QFont &font, int width, int lines)
{
    // Breaking inside words is allowed here, so a single overlong word counts as several lines and
    // gets cut instead of being returned whole.
    const QList<int> starts = lineStarts(text, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (starts.size() <= lines)
        return text;
    const qsizetype lastStart = starts.at(lines - 1);
    // simplified() turns line breaks into spaces, so the rest can be cut as one line. The added
    // ellipsis marks the cut even when the rest is short enough for elidedText() to leave it
    // whole.
    const QString last = text.mid(lastStart).simplified() + QStringLiteral(" \u2026");
    const QFontMetricsF metrics(font);
    // Cut the last line with room for the ellipsis, on one line. The label
    // wraps at word boundaries and measures glyphs a little differently from
    // the cut (by a pixel or two with some fonts), so the room narrows until
    // the label's own wrapping keeps the text to its lines.
    for (qreal room = width; room > 0; room -= 2) {
        const QString fitted = text.left(lastStart) + metrics.elidedText(last, Qt::ElideRight, room);
        if (lineStarts(fitted, font, width, QTextOption::WordWrap).size() <= lines)
            return fitted;
    }
    // Reached when no room passed the check: the last line is then the ellipsis alone.
    return text.left(lastStart) + QChar(0x2026);
}

QString AlertPanelView::countdownText() const { return m_countdown->text(); }
QString AlertPanelView::titleText() const { return m_title->text(); }
QString AlertPanelView::detailsText() const { return m_details->text(); }
QString AlertPanelView::prepText() const { return m_prepLabel ? m_prepLabel->text() : QString(); }
QWidget *AlertPanelView::joinButton() const { return m_join; }
QWidget *AlertPanelView::remindButton() const { return m_remind; }
QWidget *AlertPanelView::openNoteButton() const { return m_openNote; }
QWidget *AlertPanelView::dismissButton() const { return m_dismiss; }

QSize AlertPanelView::sizeHint() const { return QSize(cardWidth, QWidget::sizeHint().height()); }

void AlertPanelView::tick()
{
    // value_or() evaluates its argument even when m_now is set, so m_clock must never be null; the
    // constructor falls back to the system clock for that.
    const QDateTime t = m_now.value_or(m_clock->now());
    const bool started = AlertPanelContent::isStarted(m_meeting.start, t);
    m_countdown->setText(AlertPanelContent::countdown(m_meeting.start, t));
    // Acts on the change only, so the bounce comes once at the start and not every second after
    // it.
    if (started != m_started) {
        m_started = started;
        if (started)
            bounce();
    }
    applyColors();
}

void AlertPanelView::bounce()
{
    // A bounce skipped here is not made up for later, as tick() has already updated m_started.
    if (!isVisible() || !Motion::animates())
        return;
    // start() does nothing on a running animation, so it is stopped first to begin again from the
    // top.
    m_bounce->stop();
    m_bounce->start();
}

void AlertPanelView::applyColors()
{
    // Each palette is copied, changed in one role and set back, so the label's other colours stay.
    // The prep label shares the title's palette.
    const Theme &theme = Theme::shared();
    m_bell->setColor(theme.color(m_started ? Theme::Color::red : Theme::Color::orange));
    QPalette countdownPalette = m_countdown->palette();
    countdownPalette.setColor(QPalette::WindowText,
                              theme.color(m_started ? Theme::Color::red : Theme::Color::secondaryLabel));
    m_countdown->setPalette(countdownPalette);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.color(Theme::Color::label));
    m_title->setPalette(titlePalette);
    if (m_prepLabel)
        m_prepLabel->setPalette(titlePalette);
    QPalette detailsPalette = m_details->palette();
    detailsPalette.setColor(QPalette::WindowText, theme.color(Theme::Color::secondaryLabel));
    m_details->setPalette(detailsPalette);
}

void AlertPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    QPainterPath card;
    // A 1 px pen is centred on its path, so the half pixel inset makes the border fill whole
    // pixels: at 400 px wide the edges run at 0.5 and 399.5, covering 0 to 1 and 399 to 400.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(card, theme.color(Theme::Color::windowBackground, 0.97));
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.10), 1));
    painter.drawPath(card);
}

void AlertPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_now) {
        // The countdown may be out of date after a time hidden, and the timer first fires a second
        // from now.
        tick();
        m_timer.start();
    }
}

void AlertPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden card has nothing to update; showEvent() starts the timer again, but not the bounce.
    m_timer.stop();
    m_bounce->stop();
}
