/*
 * Creates every line of a person row once, in the constructor, and then fills, shows or hides them
 * in refresh(). setBrief(), setExpanded() and theme changes all lead there, and it works from
 * m_brief, m_isLoading and m_expanded. A click does not change m_expanded: it calls m_toggle, and
 * the owner answers through setExpanded(). hasMoreToShow() decides throughout whether the row acts
 * as a button, for clicks, focus, cursor and hover alike.
 */
#include "Views/Meeting/Prep/PersonBriefRow.h"

#include "Presentation/PeopleBriefListContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/OpacityFade.h"
#include "Presentation/Motion.h"
#include "Views/Shared/PlainToolTip.h"
#include "Views/Shared/LabelColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// QLabel guesses the text format by default; plain text makes a company line that contains "<b>"
// show it as typed.
QLabel *line(QWidget *parent, qreal size, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    label->setFont(Theme::font(size, weight));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Writes a colour for a style sheet with alpha as a fraction from 0 to 1: opaque 10, 20, 30
// becomes "rgba(10,20,30,1)".
QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}
} // namespace

PersonBriefRow::PersonBriefRow(const AttendeeBrief &brief, bool isLoading, bool expanded, std::function<void()> toggle,
                               QWidget *parent)
    : HoverButton(parent), m_brief(brief), m_isLoading(isLoading), m_expanded(expanded), m_toggle(std::move(toggle))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_face = new AvatarStack({PeopleBriefListContent::attendee(brief)}, 1, 24, this);
    // Aligned to the top so that the face stays beside the name when an open row grows.
    row->addWidget(m_face, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    row->addLayout(column, 1);

    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = ClampedText::meetingLine(QString(), Theme::font(12, QFont::DemiBold), Theme::Color::label, 1, this);
    m_external = line(this, 9, QFont::DemiBold);
    m_external->setText(tr("External"));
    m_badge = line(this, 10, QFont::Medium);
    nameLine->addWidget(m_name, 0, Qt::AlignVCenter);
    nameLine->addWidget(m_external, 0, Qt::AlignVCenter);
    // The stretch pushes the meeting badge to the right edge. The fixed spacing after it keeps a
    // gap when a long name leaves the stretch no room.
    nameLine->addStretch(1);
    nameLine->addSpacing(4);
    nameLine->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(nameLine);

    m_headline = ClampedText::meetingLine(QString(), Theme::font(11), Theme::Color::secondaryLabel, 1, this);
    column->addWidget(m_headline);

    m_loading = new QWidget(this);
    auto *loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 2, 0, 0);
    loading->setSpacing(6);
    loading->addWidget(new MiniSpinner(11, MiniSpinner::Shape::arc, {}, m_loading), 0, Qt::AlignVCenter);
    auto *catching = line(m_loading, 11);
    catching->setText(tr("Catching up on your history…"));
    // No member holds this label, so refresh() finds it by this name to recolour it; the two
    // strings must match.
    catching->setObjectName(QStringLiteral("catching"));
    loading->addWidget(catching, 0, Qt::AlignVCenter);
    loading->addStretch();
    column->addWidget(m_loading);

    m_summary = new ClampedText(QString(), Theme::font(12), Theme::Color::label, 2, 1.5, this);
    QSizePolicy summaryPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The summary wraps, so its height depends on the width the layout gives it.
    summaryPolicy.setHeightForWidth(true);
    m_summary->setSizePolicy(summaryPolicy);
    column->addWidget(m_summary);
    m_history = ClampedText::meetingLine(QString(), Theme::font(11), Theme::Color::secondaryLabel, 1, this);
    column->addWidget(m_history);

    m_companyRow = new QWidget(this);
    auto *company = new QHBoxLayout(m_companyRow);
    company->setContentsMargins(0, 1, 0, 0);
    company->setSpacing(4);
    m_companyIcon = new QLabel(m_companyRow);
    m_company = line(m_companyRow, 11);
    m_company->setWordWrap(true);
    company->addWidget(m_companyIcon, 0, Qt::AlignTop);
    company->addWidget(m_company, 1);
    column->addWidget(m_companyRow);

    // Lets the mouse reach the row through its children, so that the whole area hovers and clicks
    // as one button. The search includes nested widgets but covers only those that exist now, so
    // it has to come after the last child is created.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(this, &QAbstractButton::clicked, this, [this] {
        // hitButton() filters only the mouse, so the check is repeated for clicks that come
        // another way. The callback may be empty, as in the glimpse's row, and calling an empty
        // std::function throws.
        if (hasMoreToShow() && m_toggle)
            m_toggle();
    });
    // A plain repaint would not do for a theme change, because the label colours, the style sheet
    // and the icon are set from the theme in refresh().
    connect(&Theme::shared(), &Theme::changed, this, &PersonBriefRow::refresh);
    refresh();
}

void PersonBriefRow::setBrief(const AttendeeBrief &brief, bool isLoading)
{
    if (brief == m_brief && isLoading == m_isLoading)
        return;
    // Compared before the members are overwritten, as afterwards the old loading state is gone.
    const bool loadingChanged = isLoading != m_isLoading;
    m_brief = brief;
    m_isLoading = isLoading;
    m_face->setAttendees({PeopleBriefListContent::attendee(brief)});
    // refresh() has to run before bodyLine() is asked, because it decides which line is on show.
    refresh();
    // The line that takes the loading line's place (or gives it back) comes in with a short ease-out.
    if (loadingChanged)
        OpacityFade::in(bodyLine(), Motion::easeOutUnlessReduced());
}

void PersonBriefRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // After this the company row is hidden unless the brief has something to show there, which is
    // what the check below reads.
    refresh();
    // Opening shows the company line with the section's spring.
    if (expanded && !m_companyRow->isHidden())
        OpacityFade::in(m_companyRow, Motion::springUnlessReduced());
}

// isHidden() tests the line's own flag, whereas isVisible() would also be false while the row or a
// parent is not on screen. refresh() shows no more than one of the three, so their order does not
// matter.
QWidget *PersonBriefRow::bodyLine() const
{
    for (QWidget *line : {m_loading, static_cast<QWidget *>(m_summary), static_cast<QWidget *>(m_history)})
        if (!line->isHidden())
            return line;
    return nullptr;
}

bool PersonBriefRow::hasMoreToShow() const
{
    return PeopleBriefListContent::hasMoreToShow(m_brief);
}

// Refusing the position keeps the button from being pressed at all when there is nothing more to
// show.
bool PersonBriefRow::hitButton(const QPoint &pos) const
{
    return hasMoreToShow() && rect().contains(pos);
}

// Sets every line from the current state, whatever was shown before, so it can run at any time and
// repeatedly. A line without data is hidden and also emptied, so no text of an earlier brief stays
// in it.
void PersonBriefRow::refresh()
{
    const Theme &theme = Theme::shared();
    const QColor secondary = theme.color(Theme::Color::secondaryLabel);
    const bool more = hasMoreToShow();
    // A row with nothing more to show is left out of the Tab order, so that keyboard users do not
    // stop at a button without effect.
    setFocusPolicy(more ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(more ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString help = PeopleBriefListContent::rowHelp(more, m_expanded);
    setToolTip(help);
    setAccessibleName(m_brief.name);
    setAccessibleDescription(help);

    m_name->setText(m_brief.name);

    m_external->setVisible(m_brief.isExternal);
    const QColor highlight = Tone::highlight();
    QColor fill = highlight;
    // The badge's background is the text's own highlight colour at 13 percent opacity.
    fill.setAlphaF(0.13);
    m_external->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 4px; }")
                                  .arg(rgba(highlight), rgba(fill)));

    const std::optional<QString> badge = m_brief.meetingBadge();
    m_badge->setVisible(badge.has_value());
    m_badge->setText(badge.value_or(QString()));
    m_badge->setToolTip(PlainToolTip::from(PeopleBriefListContent::badgeHelp(m_brief)));
    setLabelColor(m_badge, secondary);

    m_headline->setVisible(m_brief.headline.has_value());
    m_headline->setText(m_brief.headline.value_or(QString()));

    // One value drives the three visibility calls below, so the loading line, the summary and the
    // history line exclude each other.
    const auto body = PeopleBriefListContent::body(m_brief, m_isLoading);
    m_loading->setVisible(body == PeopleBriefListContent::Body::loading);
    if (auto *catching = m_loading->findChild<QLabel *>(QStringLiteral("catching")))
        setLabelColor(catching, secondary);
    m_summary->setVisible(body == PeopleBriefListContent::Body::summary);
    m_summary->setText(m_brief.summary.value_or(QString()));
    // Closed, the summary is held to two lines; 0 lifts the limit while the row is open.
    m_summary->setMaxLines(m_expanded ? 0 : 2);
    m_history->setVisible(body == PeopleBriefListContent::Body::history);
    m_history->setText(m_brief.historyLine().value_or(QString()));

    m_companyRow->setVisible(PeopleBriefListContent::showsCompany(m_brief, m_expanded));
    m_company->setText(m_brief.companyAbout.value_or(QString()));
    m_companyRow->setToolTip(PlainToolTip::from(m_brief.companyDomain.value_or(QString())));
    setLabelColor(m_company, secondary);
    // The colour and the pixel ratio are fixed in the pixmap, so it is made anew on each refresh.
    m_companyIcon->setPixmap(Glyph::pixmap(u"building.2"_symbol, 13, 11, secondary, devicePixelRatioF()));
    // Lines that appear, vanish or change length alter the row's height, so the parent layout is
    // told to measure it again.
    updateGeometry();
    update();
}

// Paints only the rounded background and the focus ring; the lines are child widgets and draw
// themselves on top afterwards.
void PersonBriefRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The fill goes from 3.5 to 6 percent under the pointer, but only on a row that reacts to a
    // click.
    const bool bright = hasMoreToShow() && isHovering();
    painter.fillPath(shape, Theme::shared().color(Theme::Color::label, bright ? 0.06 : 0.035));
    if (hasMoreToShow())
        paintFocusRing(painter, shape);
}
