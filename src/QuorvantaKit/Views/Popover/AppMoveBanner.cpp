#include "Views/Popover/AppMoveBanner.h"

#include "Presentation/AppMoveBannerContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/Error.h"
#include "Support/Log.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/PillButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QProgressBar>

#include <cmath>

using Content = AppMoveBannerContent;

namespace {
const QString warningSymbol = u"exclamationmark.triangle.fill"_symbol;
// The width the banner asks for when nothing gives it one (the popover's).
constexpr int naturalWidth = 360;
constexpr int textFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

qreal wrappedHeight(const QFont &font, const QString &text, qreal width)
{
    const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6), textFlags, text);
    return std::ceil(box.height());
}
} // namespace

AppMoveBanner::AppMoveBanner(AppMover::Location location, MoveAction action, QWidget *parent)
    : QWidget(parent), m_location(location), m_move(std::move(action))
{
    if (!m_move)
        m_move = [] { AppMover::moveAndRelaunch(); };

    setAccessibleName(message());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_button = new PillButton(Content::buttonTitle(), u"square.and.arrow.down"_symbol,
                              PillButton::Style::filled(Theme::shared().color(Theme::Color::accent)), std::nullopt,
                              [this] { move(); }, this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(tr("Moving"));

    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    applyState();
}

QString AppMoveBanner::message() const
{
    return Content::message(m_location);
}

AppMoveBanner::Geometry AppMoveBanner::geometry(int width) const
{
    Geometry g;
    const qreal pad = Content::padding;
    // Outside the tinted background: the popover's side margins and a gap below.
    const qreal left = pad + pad;
    const qreal right = width - pad - pad;

    const QFont messageFont = Theme::font(Content::messageSize);
    const qreal lineHeight = std::ceil(QFontMetricsF(messageFont).height());
    const qreal iconSide = Glyph::symbolSide(Content::messageSize);
    g.icon = QRectF(left, pad + std::max<qreal>(0, (lineHeight - iconSide) / 2), iconSide, iconSide);
    const qreal messageLeft = left + iconSide + Content::spacing;
    const qreal messageHeight = wrappedHeight(messageFont, message(), right - messageLeft);
    g.message = QRectF(messageLeft, pad, std::max<qreal>(1, right - messageLeft), messageHeight);
    qreal y = pad + std::max(messageHeight, g.icon.bottom() - pad) + Content::spacing;

    const QSize button = m_button->sizeHint();
    const qreal indented = left + Content::indent;
    g.button = QPoint(int(indented), int(y));
    const int progressHeight = 6;
    g.progress = QRect(int(indented) + button.width() + Content::spacing, int(y) + (button.height() - progressHeight) / 2,
                       48, progressHeight);
    y += button.height();

    if (m_failure) {
        y += Content::spacing;
        const QFont failureFont = Theme::font(Content::failureSize);
        const qreal failureHeight = wrappedHeight(failureFont, *m_failure, right - indented);
        g.failure = QRectF(indented, y, std::max<qreal>(1, right - indented), failureHeight);
        y += failureHeight;
    }
    y += pad;
    g.background = QRectF(pad, 0, std::max<qreal>(0, width - 2 * pad), y);
    g.height = int(std::ceil(y + pad));
    return g;
}

int AppMoveBanner::heightForWidth(int width) const
{
    return geometry(width).height;
}

QSize AppMoveBanner::sizeHint() const
{
    const int width = this->width() > 0 && testAttribute(Qt::WA_Resized) ? this->width() : naturalWidth;
    return {width, heightForWidth(width)};
}

QSize AppMoveBanner::minimumSizeHint() const
{
    const int width = 4 * Content::padding + Content::indent + m_button->sizeHint().width();
    return {width, heightForWidth(std::max(width, this->width()))};
}

void AppMoveBanner::move()
{
    if (m_moving)
        return;
    m_moving = true;
    m_failure.reset();
    applyState();
    // The move blocks this thread while it copies: draw the disabled button
    // and the indicator before it starts.
    repaint();

    try {
        m_move();
    } catch (const Error &error) {
        m_failure = Content::failure(error.description());
    } catch (...) {
        m_failure = Content::failure(Log::message(std::current_exception()));
    }
    m_moving = false;
    applyState();
}

void AppMoveBanner::applyState()
{
    m_button->setEnabled(!m_moving);
    m_progress->setVisible(m_moving);
    setAccessibleDescription(m_failure.value_or(QString()));
    const Geometry g = geometry(width());
    m_button->setGeometry(QRect(g.button, m_button->sizeHint()));
    m_progress->setGeometry(g.progress);
    updateGeometry();
    update();
}

void AppMoveBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Geometry g = geometry(width());
    m_button->setGeometry(QRect(g.button, m_button->sizeHint()));
    m_progress->setGeometry(g.progress);
}

void AppMoveBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(message());
        m_button->setText(Content::buttonTitle());
        m_button->setAccessibleName(Content::buttonTitle());
        applyState();
    }
}

void AppMoveBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    const Geometry g = geometry(width());

    QColor fill = Tone::warning();
    fill.setAlphaF(float(Content::backgroundOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(g.background, Content::cornerRadius, Content::cornerRadius);

    Glyph::paint(painter, warningSymbol, g.icon, Content::messageSize, Tone::warning());

    painter.setFont(Theme::font(Content::messageSize));
    painter.setPen(theme.color(Theme::Color::label));
    painter.drawText(g.message, textFlags, message());

    if (m_failure) {
        painter.setFont(Theme::font(Content::failureSize));
        painter.setPen(Tone::error());
        painter.drawText(g.failure, textFlags, *m_failure);
    }
}
