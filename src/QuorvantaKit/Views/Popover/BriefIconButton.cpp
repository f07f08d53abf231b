#include "Views/Popover/BriefIconButton.h"

#include "Presentation/DayStripContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/Glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The icon's frame; the dot sits on its top-trailing corner, 1 px out.
constexpr qreal frameWidth = 24;
constexpr qreal frameHeight = 22;
constexpr qreal dotSide = 6;
constexpr qreal dotOverhang = 1;
} // namespace

BriefIconButton::BriefIconButton(BriefButtonState state, QWidget *parent)
    : HoverButton(parent), m_state(std::move(state)), m_spinner(new MiniSpinner(12, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Copy: the action may rebuild the strip and with it this button's state.
        const auto action = m_state.action;
        if (action)
            action();
    });
    refresh();
}

void BriefIconButton::setState(BriefButtonState state)
{
    m_state = std::move(state);
    refresh();
}

void BriefIconButton::refresh()
{
    const QString help = DayStripContent::briefHelp(m_state.expanded);
    setToolTip(help);
    setAccessibleName(help);
    m_spinner->setVisible(m_state.loading);
    update();
}

QRectF BriefIconButton::frame() const
{
    return {0, 0, frameWidth, frameHeight};
}

qreal BriefIconButton::capsuleOpacity() const
{
    return DayStripContent::briefCapsuleOpacity(m_state.expanded, isHovering());
}

QSize BriefIconButton::sizeHint() const
{
    return {int(frameWidth + dotOverhang), int(frameHeight)};
}

void BriefIconButton::resizeEvent(QResizeEvent *event)
{
    HoverButton::resizeEvent(event);
    QRect spinnerBox(QPoint(), m_spinner->sizeHint());
    spinnerBox.moveCenter(frame().center().toPoint());
    m_spinner->setGeometry(spinnerBox);
}

void BriefIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = frame();
    const qreal radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    if (const qreal opacity = capsuleOpacity(); opacity > 0) {
        QColor fill = Tone::highlight();
        fill.setAlphaF(float(opacity));
        painter.fillPath(capsule, fill);
    }
    paintFocusRing(painter, capsule);
    if (!m_state.loading)
        Glyph::paint(painter, u"sun.horizon.fill"_symbol, box, 12, Tone::highlight(),
                     Theme::shared().color(Theme::Color::secondaryLabel, 0.7));
    if (m_state.unseen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Tone::highlight());
        // In the frame's top-trailing corner, moved 1 px right and down.
        painter.drawEllipse(QRectF(box.right() - dotSide + dotOverhang, box.top() + dotOverhang, dotSide, dotSide));
    }
}
