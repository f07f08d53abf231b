/*
 * Turns a prep state and an optional user edit into one row, chosen once in the constructor by the
 * kind that PrepPreviewContent::of() returns. The content is not changed afterwards, so a new
 * state needs a new widget. Only the loading row moves: showing, hiding and the reduced-motion
 * setting all lead to updatePulse(), which starts or stops the animation, and each animation value
 * goes through setStatusOpacity().
 */
#include "Views/Meeting/PrepPreview.h"

#include "Presentation/NoteStyle.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Support/TextCut.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Meeting/PrepNoteLabelButton.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/HoverButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
// "Retry": accent text, semibold 11, no bezel.
class RetryButton final : public HoverButton {
public:
    explicit RetryButton(const QString &title, QWidget *parent = nullptr) : HoverButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        // Keeps the button at its size hint, so spare width in the row does not stretch the
        // clickable area.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(Theme::font(11, QFont::DemiBold));
        // The 2 extra pixels leave one on each side of the text, which is drawn from x = 1. An
        // advance of 30.2 gives 31 + 2 = 33.
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = Theme::font(11, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Theme::shared().color(Theme::Color::accent, isHighlighted() ? 0.75 : 1.0));
        const QFontMetricsF metrics(font);
        // drawText() with a point takes the baseline, so the ascent is added to the centred top.
        // In a height of 20, with a line height of 14 and an ascent of 11, the top is 3 and the
        // baseline 14.
        painter.drawText(QPointF(1, (height() - metrics.height()) / 2 + metrics.ascent()), text());
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        paintFocusRing(painter, ring);
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// One status line: a glyph at 9.5 and the text at 11, both in `color`.
QWidget *statusLine(const QString &icon, const QString &text, Theme::Color color, Glyph **glyphOut = nullptr,
                    ClampedText **textOut = nullptr)
{
    // Made without a parent; the row gets one when the caller adds it to a layout. The glyph and
    // label become its children the same way.
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *glyph = new Glyph(icon, 9.5, QFont::DemiBold);
    glyph->setColor(Theme::shared().color(color));
    layout->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *label = ClampedText::meetingLine(text, Theme::font(11), color);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    line->setAccessibleName(text);
    // The out pointers are optional: the loading row keeps them to fade its colours, the failure
    // row does not ask for them.
    if (glyphOut)
        *glyphOut = glyph;
    if (textOut)
        *textOut = label;
    return line;
}
} // namespace

PrepPreview::PrepPreview(const Meeting &meeting, const std::optional<PrepState> &state, const std::optional<NoteEdit> &edit,
                         bool compact, std::function<void()> onOpen, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_shown(PrepPreviewContent::of(state, edit)), m_compact(compact)
{
    Q_UNUSED(meeting);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The note's first two lines are all it shows: a long note is read no
    // further than those can reach, whatever its length.
    const QString beginning = TextCut::leadingUnits(m_shown.text, shownUnits);
    switch (m_shown.kind) {
    // The layout stays empty, and both openButton() and retryButton() return null.
    case PrepPreviewContent::Kind::nothing:
        break;
    case PrepPreviewContent::Kind::userEdit: {
        // A user's edit has no mark, inset or panel, and its own text colour sets it apart from a
        // generated note.
        auto *button = new PrepNoteLabelButton(beginning, std::nullopt, 0, false, NoteStyle::userColor());
        m_open = button;
        layout->addWidget(button);
        break;
    }
    case PrepPreviewContent::Kind::ready: {
        // Compact gives a mark of 9, no inset and no panel; otherwise the mark is 10, the inset 12
        // and the panel is drawn. inset() reads m_compact, which is already set from the same
        // argument.
        auto *button = new PrepNoteLabelButton(beginning, compact ? 9.0 : 10.0, inset(), !compact, std::nullopt);
        button->setToolTip(PrepPreviewContent::readHelp());
        m_open = button;
        layout->addWidget(button);
        break;
    }
    case PrepPreviewContent::Kind::loading: {
        QWidget *line = statusLine(u"kavri"_symbol, m_shown.text, Theme::Color::secondaryLabel, &m_statusGlyph, &m_statusText);
        layout->addWidget(line);
        m_pulse = new QVariantAnimation(this);
        // The opacity rises from 0.45 to 1 at 800 ms and is back at 0.45 at 1600 ms. Equal ends
        // let the loop repeat without a jump.
        m_pulse->setStartValue(0.45);
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setEndValue(0.45);
        m_pulse->setDuration(1600);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        // Loops until stopped. Nothing starts it here; updatePulse() does that once the widget is
        // visible.
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setStatusOpacity(value.toReal()); });
        connect(&Theme::shared(), &Theme::reduceMotionChanged, this, [this] { updatePulse(); });
        break;
    }
    case PrepPreviewContent::Kind::failed: {
        layout->setSpacing(6);
        layout->addWidget(statusLine(u"exclamationmark.triangle.fill"_symbol, m_shown.text, Theme::Color::orange), 0,
                          Qt::AlignVCenter);
        auto *retry = new RetryButton(PrepPreviewContent::retryTitle());
        m_retry = retry;
        layout->addWidget(retry, 0, Qt::AlignVCenter);
        // Takes the spare width, so Retry stays next to the message.
        layout->addStretch();
        break;
    }
    }
    // Calling an empty std::function throws, so a missing callback is not connected and a click
    // does nothing.
    if (m_open && onOpen)
        connect(m_open, &QAbstractButton::clicked, this, [onOpen] { onOpen(); });
    if (m_retry && onRetry)
        connect(m_retry, &QAbstractButton::clicked, this, [onRetry] { onRetry(); });
}

PrepPreview::~PrepPreview() = default;

void PrepPreview::setStatusOpacity(qreal opacity)
{
    // The pulse fades the line's colours rather than the widget, so nothing
    // is composited off screen every frame.
    m_statusOpacity = opacity;
    if (m_statusText)
        m_statusText->setColor(Theme::Color::secondaryLabel, opacity);
    if (m_statusGlyph)
        m_statusGlyph->setColor(Theme::shared().color(Theme::Color::secondaryLabel, opacity));
}

bool PrepPreview::isPulsing() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void PrepPreview::updatePulse()
{
    if (!m_pulse)
        return;
    // isVisible() is also false while an ancestor is hidden, so a preview that is not shown does
    // not keep a timer busy.
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && m_pulse->state() != QAbstractAnimation::Running) {
        m_pulse->start();
    } else if (!run) {
        m_pulse->stop();
        // Stopping leaves the last value in place, 0.6 for example, so the line is put back to
        // full strength.
        setStatusOpacity(1.0);
    }
}

void PrepPreview::showEvent(QShowEvent *event)
{
    // Qt marks the widget visible before it sends this event, so updatePulse() can rely on
    // isVisible().
    QWidget::showEvent(event);
    updatePulse();
}

void PrepPreview::hideEvent(QHideEvent *event)
{
    // When the widget or an ancestor is hidden, isVisible() is already false here, which makes
    // updatePulse() stop the animation.
    QWidget::hideEvent(event);
    updatePulse();
}
