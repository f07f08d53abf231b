/*
 * Builds a row of two arrows and a Today button and feeds their clicks and three shortcut keys
 * into the same two lambdas. The lambdas call the owner's callbacks and leave m_offset alone; the
 * shown day changes when setOffset() is called. Offset 0 is today, which disables the Today button
 * and its key. The buttons paint themselves over the capsule that the navigator paints behind
 * them.
 */
#include "Views/Shared/DayNavigator.h"

#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/HoverButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <cmath>

namespace {
// A chevron in a 22 × 24 frame with a round hover tint behind it.
class ArrowButton final : public HoverButton {
public:
    ArrowButton(const QString &systemName, QWidget *parent) : HoverButton(parent), m_systemName(systemName)
    {
        setFixedSize(22, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = Theme::shared();
        const QRectF circle(0, 1, 22, 22);
        if (isHighlighted()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.color(Theme::Color::label, 0.08));
            painter.drawEllipse(circle);
        }
        QPainterPath ring;
        // The inset leaves room for the ring's stroke, which would otherwise be cut at the left
        // and right edges, where the circle touches the widget.
        ring.addEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        paintFocusRing(painter, ring);
        Glyph::paint(painter, m_systemName, rect(), 10, theme.color(Theme::Color::secondaryLabel));
    }

private:
    QString m_systemName;
};

// "Today": accent-coloured when another day is shown, dimmed and disabled on today.
class TodayButton final : public HoverButton {
public:
    explicit TodayButton(QWidget *parent) : HoverButton(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    QSize sizeHint() const override
    {
        // Four pixels of air on each side of the text. A text 31.2 wide gives 39.2, rounded up to
        // 40 so that the label is not clipped.
        const qreal width = QFontMetricsF(font()).horizontalAdvance(text()) + 8;
        return {int(std::ceil(width)), 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = Theme::shared();
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(0.75, 2.75, -0.75, -2.75), 6, 6);
        paintFocusRing(painter, ring);
        // The colour follows the enabled state, which setOffset() controls, so the button needs no
        // offset of its own.
        painter.setPen(isEnabled() ? theme.color(Theme::Color::accent) : theme.color(Theme::Color::secondaryLabel, 0.55));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};
} // namespace

DayNavigator::DayNavigator(int offset, bool shortcutsEnabled, std::function<void(int)> onStep,
                           std::function<void()> onToday, QWidget *parent)
    : QWidget(parent), m_offset(offset), m_shortcutsEnabled(shortcutsEnabled), m_onStep(std::move(onStep)),
      m_onToday(std::move(onToday)), m_previous(new ArrowButton(u"chevron.left"_symbol, this)),
      m_today(new TodayButton(this)), m_next(new ArrowButton(u"chevron.right"_symbol, this)),
      m_previousKey(new QShortcut(QKeySequence(Qt::Key_Left), this)),
      m_todayKey(new QShortcut(QKeySequence(Qt::Key_T), this)),
      m_nextKey(new QShortcut(QKeySequence(Qt::Key_Right), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_today->setFont(Theme::font(12, QFont::DemiBold));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    row->addWidget(m_previous);
    row->addWidget(m_today);
    row->addWidget(m_next);

    // Hands on the direction only, -1 or 1; an empty callback makes the step do nothing.
    const auto step = [this](int delta) {
        if (m_onStep)
            m_onStep(delta);
    };
    // The offset is read at the moment of the click or key, since the lambda holds `this` and not
    // a copy of the offset.
    const auto today = [this] {
        if (m_onToday && m_offset != 0)
            m_onToday();
    };
    connect(m_previous, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [step] { step(1); });
    connect(m_today, &QAbstractButton::clicked, this, today);
    // The keys act anywhere in the window, but never twice for one press.
    for (QShortcut *key : {m_previousKey, m_todayKey, m_nextKey}) {
        key->setContext(Qt::WindowShortcut);
        // A held arrow key keeps stepping through the days, while a held T acts once.
        key->setAutoRepeat(key != m_todayKey);
    }
    connect(m_previousKey, &QShortcut::activated, this, [step] { step(-1); });
    connect(m_nextKey, &QShortcut::activated, this, [step] { step(1); });
    connect(m_todayKey, &QShortcut::activated, this, today);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Both setters run once here so that the buttons and keys start in the state that matches the
    // arguments; until then they are enabled by default.
    setOffset(offset);
    setShortcutsEnabled(shortcutsEnabled);
    retranslate();
}

void DayNavigator::setOffset(int offset)
{
    m_offset = offset;
    m_today->setEnabled(offset != 0);
    // The T key needs both conditions: shortcuts on and a day other than today.
    // setShortcutsEnabled() applies the same test, so the two setters can be called in either
    // order.
    m_todayKey->setEnabled(m_shortcutsEnabled && offset != 0);
    m_today->update();
}

void DayNavigator::setShortcutsEnabled(bool enabled)
{
    m_shortcutsEnabled = enabled;
    m_previousKey->setEnabled(enabled);
    m_nextKey->setEnabled(enabled);
    m_todayKey->setEnabled(enabled && m_offset != 0);
}

void DayNavigator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::shared().color(Theme::Color::label, 0.06));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

void DayNavigator::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void DayNavigator::retranslate()
{
    m_previous->setToolTip(tr("Previous day (←)"));
    m_previous->setAccessibleName(tr("Previous day (←)"));
    m_next->setToolTip(tr("Next day (→)"));
    m_next->setAccessibleName(tr("Next day (→)"));
    m_today->setText(tr("Today"));
    m_today->setToolTip(tr("Back to today (T)"));
    m_today->setAccessibleName(tr("Today"));
    m_today->setAccessibleDescription(tr("Back to today (T)"));
    // The width of the button comes from its text, so the row must ask for the size again after a
    // change of language.
    m_today->updateGeometry();
}
