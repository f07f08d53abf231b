/*
 * Fills a centred column with either a clickable scene and its remark or a symbol with a headline,
 * optional detail and a retry button. rebuild empties the column and makes it again from the body
 * computed for m_kind, both for a new kind and for a theme change. A click runs stepScene, which
 * raises m_shift and has showScene swap just the picture and the remark. m_shift outlives a
 * rebuild, so the steps already taken are kept. followPulse alone starts and stops the symbol's
 * fade, and it runs after each event that can change the answer.
 */
#include "Views/Popover/EmptyAgenda.h"

#include "Presentation/EmptyScene.h"
#include "Presentation/Motion.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/EmptySceneView.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/HoverButton.h"
#include "Views/Shared/PillButton.h"

#include <algorithm>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
// One maker serves every panel in the process. It starts empty, which showScene takes as the sign
// to use drawnScene.
EmptyAgenda::SceneMaker &sceneMaker()
{
    static EmptyAgenda::SceneMaker maker;
    return maker;
}

// The day's illustrated scene of its list, stepped on by the clicks so far.
EmptyAgenda::Scene drawnScene(EmptyAgendaContent::SceneList list, const QDateTime &day, int shift, QWidget *parent)
{
    const QList<EmptyScene> &scenes =
        list == EmptyAgendaContent::SceneList::free ? EmptyScene::free() : EmptyScene::finished();
    const EmptyScene &scene = EmptyScene::pick(scenes, day.date(), shift);
    return {new EmptySceneView(scene, shift, parent), scene.quip};
}

QLabel *emptyLabel(const QString &text, qreal size, QFont::Weight weight, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, weight));
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     Theme::shared().color(secondary ? Theme::Color::secondaryLabel : Theme::Color::label));
    label->setPalette(palette);
    return label;
}

// The clickable picture: its whole rectangle takes the click, Return and Space too.
class SceneButton : public HoverButton {
public:
    explicit SceneButton(QWidget *parent) : HoverButton(parent)
    {
        // The layout starts empty; showScene puts the picture in it and fixes the button to the
        // picture's size.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setToolTip(EmptyAgendaContent::sceneHelp());
        setAccessibleName(EmptyAgendaContent::sceneHelp());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        paintFocusRing(painter, shape);
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};
} // namespace

void EmptyAgenda::setSceneMaker(SceneMaker maker)
{
    // Counts for scenes made from now on; a panel already built keeps its picture until its next
    // click or rebuild.
    sceneMaker() = std::move(maker);
}

EmptyAgenda::EmptyAgenda(EmptyAgendaKind kind, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_kind(std::move(kind)), m_retry(std::move(retry)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 16, 0, 16);
    m_column->setSpacing(6);
    m_column->setAlignment(Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
    connect(&Theme::shared(), &Theme::changed, this, &EmptyAgenda::rebuild);
    connect(&Theme::shared(), &Theme::reduceMotionChanged, this, &EmptyAgenda::followPulse);
}

bool EmptyAgenda::isPulsing() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void EmptyAgenda::followPulse()
{
    if (!m_pulse)
        return;
    const bool run = isVisible() && !Theme::shared().reduceMotion();
    if (run && !isPulsing()) {
        m_pulse->start();
    } else if (!run && isPulsing()) {
        // At rest the symbol stands at full strength.
        m_pulse->stop();
        // The effect is reached as the animation's parent, which rebuild arranges. Stopping leaves
        // the opacity where the pulse was, for example 0.6, so it is set back by hand.
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_pulse->parent()))
            fade->setOpacity(1);
    }
}

void EmptyAgenda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followPulse();
}

void EmptyAgenda::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followPulse();
}

void EmptyAgenda::setKind(const EmptyAgendaKind &kind)
{
    // An equal kind leaves the widgets alone, so a redraw neither restarts the pulse nor makes the
    // scene again.
    if (kind == m_kind)
        return;
    m_kind = kind;
    rebuild();
}

QString EmptyAgenda::headline() const
{
    return m_headline ? m_headline->text() : QString();
}

QString EmptyAgenda::quip() const
{
    return m_quip ? m_quip->text() : QString();
}

void EmptyAgenda::rebuild()
{
    // A retry can bring a new kind while the pressed button is still handling its click.
    // deleteLater keeps that button alive until control is back in the event loop.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old pulse belongs to the old symbol's effect and goes with it, so clearing the pointers
    // is enough. showScene also relies on a null m_sceneView to know there is no picture to
    // remove.
    m_headline = m_quip = nullptr;
    m_pulse = nullptr;
    m_sceneButton = nullptr;
    m_sceneView = nullptr;

    const EmptyAgendaContent::Body body = EmptyAgendaContent::body(m_kind);
    if (body.scenes) {
        m_sceneButton = new SceneButton(this);
        connect(m_sceneButton, &QAbstractButton::clicked, this, &EmptyAgenda::stepScene);
        m_column->addWidget(m_sceneButton, 0, Qt::AlignHCenter);
        m_headline = emptyLabel(body.headline, 13, QFont::DemiBold, false, this);
        m_column->addWidget(m_headline);
        m_quip = emptyLabel(QString(), 12, QFont::Normal, true, this);
        m_column->addWidget(m_quip);
        // Needs m_sceneButton and m_quip, so it follows their creation.
        showScene();
        return;
    }
    auto *symbol = new Glyph(body.symbol, 28, QFont::Light, this);
    symbol->setAccessibleName(body.headline);
    if (body.pulses) {
        // A slow fade out and back in, over and over, while the panel is shown.
        auto *fade = new QGraphicsOpacityEffect(symbol);
        symbol->setGraphicsEffect(fade);
        // The effect owns the animation and the symbol owns the effect, so the pulse cannot
        // outlive what it fades.
        m_pulse = new QVariantAnimation(fade);
        // In a loop of 1600 ms the opacity is 1 at the start, 0.35 at 800 ms and 1 again at the
        // end, so the loops join without a jump.
        m_pulse->setKeyValueAt(0, 1.0);
        m_pulse->setKeyValueAt(0.5, 0.35);
        m_pulse->setKeyValueAt(1, 1.0);
        m_pulse->setDuration(1600);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, fade,
                [fade](const QVariant &value) { fade->setOpacity(value.toReal()); });
    }
    m_column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_column->addSpacing(2);
    m_headline = emptyLabel(body.headline, 13, QFont::DemiBold, false, this);
    m_column->addWidget(m_headline);
    if (!body.detail.isEmpty())
        m_column->addWidget(emptyLabel(body.detail, 12, QFont::Normal, true, this));
    // A panel rebuilt while on screen gets no new show event, so the pulse has to be started here.
    followPulse();
    if (body.retry) {
        m_column->addSpacing(2);
        auto *retry = new PillButton(EmptyAgendaContent::retryTitle(), u"arrow.clockwise"_symbol,
                                     PillButton::Style::subtle(), std::nullopt, [this] {
                                         if (m_retry)
                                             m_retry();
                                     });
        m_column->addWidget(retry, 0, Qt::AlignHCenter);
    }
}

void EmptyAgenda::showScene()
{
    const EmptyAgendaContent::Body body = EmptyAgendaContent::body(m_kind);
    if (!body.scenes || !m_sceneButton)
        return;
    if (m_sceneView) {
        m_sceneButton->layout()->removeWidget(m_sceneView);
        // deleteLater waits for the event loop; hiding takes the old picture off the screen at
        // once.
        m_sceneView->hide();
        m_sceneView->deleteLater();
    }
    Scene scene = sceneMaker() ? sceneMaker()(*body.scenes, m_kind.day, m_shift, m_sceneButton)
                               : drawnScene(*body.scenes, m_kind.day, m_shift, m_sceneButton);
    m_sceneView = scene.view;
    if (m_sceneView) {
        // The picture covers the button, so it has to let clicks fall through to it.
        m_sceneView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_sceneButton->layout()->addWidget(m_sceneView);
        // Takes the larger value in each direction: a hint of 200 by 120 and a minimum of 220 by
        // 100 give 220 by 120.
        m_sceneButton->setFixedSize(m_sceneView->sizeHint().expandedTo(m_sceneView->minimumSize()));
    }
    m_quip->setText(scene.quip);
    m_quip->setVisible(!scene.quip.isEmpty());
}

void EmptyAgenda::stepScene()
{
    ++m_shift;
    showScene();
    // The new remark fades in over the old one's place; at once under reduced motion.
    const auto curve = Motion::springUnlessReduced();
    if (!curve || !m_quip)
        return;
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_quip->graphicsEffect());
    if (!fade) {
        // Made at the first animated click and then reused, since the label owns its effect and
        // deletes it when another is set.
        fade = new QGraphicsOpacityEffect(m_quip);
        m_quip->setGraphicsEffect(fade);
    }
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // At least 200 ms: a spring of 150 ms is stretched to 200, one of 350 ms stays.
    animation->setDuration(std::max(curve->durationMs, 200));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
