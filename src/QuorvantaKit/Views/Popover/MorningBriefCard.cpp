/*
 * Shows a brief as a card: a header made once in the constructor and a body thrown away and built
 * anew on each change. New data enters through setContent, which stores it, asks
 * MorningBriefCardContent::layout which parts to show, adjusts the header and calls rebuildBody. A
 * theme change takes the same path with the stored values, while opening or closing the sources
 * rebuilds just the body. The header's buttons look up m_actions when clicked, so they follow
 * later setContent calls without being made again.
 */
#include "Views/Popover/MorningBriefCard.h"

#include "Presentation/Motion.h"
#include "Presentation/MorningBriefCardContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Support/AppSettings.h"
#include "Views/Popover/BriefStatChips.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Popover/FocusRow.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/RatingButtons.h"
#include "Views/Shared/PlainToolTip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Used both for the column's margins and in fitHeader's sum, so the two stay in step.
constexpr int cardMargin = 12;
constexpr qreal cardRadius = 12;

// Takes the theme's colour as it is at the call, so it must be called again after a theme change.
// The constructor's theme handler does this for m_time; labels in the body are replaced instead.
void colour(QLabel *label, Theme::Color color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::shared().color(color));
    label->setPalette(palette);
}

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps text that looks like markup from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    colour(label, Theme::Color::secondaryLabel);
    return label;
}

// A flat text button in the accent colour ("Try again").
QPushButton *textButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(12, QFont::DemiBold));
    button->setAccessibleName(title);
    // The accent colour is fixed in the style sheet here and does not follow the theme by itself.
    // The button gets the new colour because a theme change rebuilds the body.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(Theme::shared().color(Theme::Color::accent).name()));
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// The row has no parent when returned; the caller gives it an owner by adding it to another layout
// or setting it on a widget.
QHBoxLayout *hbox(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}
} // namespace

MorningBriefCard::MorningBriefCard(const QString &title, std::optional<DailyBrief> brief, bool isLoading,
                                   Actions actions, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    m_column->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *header = hbox(6);
    m_sun = new Glyph(u"sun.horizon.fill"_symbol, 13, QFont::Normal, this);
    m_sun->setColor(Tone::highlight());
    m_sun->setSecondaryColor(Theme::shared().color(Theme::Color::secondaryLabel, 0.6));
    header->addWidget(m_sun, 0, Qt::AlignVCenter);
    // On a narrow card the title gives way (elided) before the controls do.
    m_titleLabel = new ClampedText(QString(), Theme::font(13, QFont::DemiBold), Theme::Color::label, 1, 0, this);
    m_titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    m_time = secondaryLabel(QString(), Theme::font(11), this);
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_time, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_ratingSlot = new QWidget(this);
    m_ratingSlot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ratingSlot->setObjectName(QStringLiteral("ratingSlot"));
    auto *ratingRow = hbox(0);
    m_ratingSlot->setLayout(ratingRow);
    // The context is read when the user rates, so its age and model are of that moment.
    m_rating = new RatingButtons([this] { return ratingContext().value_or(FeedbackContext{}); },
                                 MorningBriefCardContent::ratingPrompt(), QString(), true, m_ratingSlot);
    ratingRow->addWidget(m_rating);
    header->addWidget(m_ratingSlot, 0, Qt::AlignVCenter);
    // The spinner and the regenerate button share one 20 × 20 slot.
    m_spinnerFrame = new QWidget(this);
    m_spinnerFrame->setFixedSize(20, 20);
    m_headerSpinner = new MiniSpinner(12, m_spinnerFrame);
    // The frame has no layout, so the spinner is centred by hand: (20 - 12) / 2 = 4.
    m_headerSpinner->move(4, 4);
    header->addWidget(m_spinnerFrame, 0, Qt::AlignVCenter);
    m_regenerate = new IconButton(u"arrow.clockwise"_symbol, MorningBriefCardContent::regenerateHelp(), 20,
                                  [this] {
                                      if (m_actions.onRegenerate)
                                          m_actions.onRegenerate();
                                  },
                                  this);
    header->addWidget(m_regenerate, 0, Qt::AlignVCenter);
    m_hide = new IconButton(u"chevron.up"_symbol, MorningBriefCardContent::hideHelp(), 20,
                            [this] {
                                if (m_actions.onDismiss)
                                    m_actions.onDismiss();
                            },
                            this);
    header->addWidget(m_hide, 0, Qt::AlignVCenter);
    m_column->addLayout(header);

    connect(&Theme::shared(), &Theme::changed, this, [this] {
        m_sun->setColor(Tone::highlight());
        m_sun->setSecondaryColor(Theme::shared().color(Theme::Color::secondaryLabel, 0.6));
        colour(m_time, Theme::Color::secondaryLabel);
        // The brief and the actions are passed by value, so they are copied before setContent
        // moves them back into the same members. The rebuild also renews the colours fixed in the
        // body's widgets.
        setContent(m_title, m_brief, m_isLoading, m_actions);
        update();
    });
    // Comes last because setContent touches the header widgets made above.
    setContent(title, std::move(brief), isLoading, std::move(actions));
}

void MorningBriefCard::setContent(const QString &title, std::optional<DailyBrief> brief, bool isLoading,
                                  Actions actions)
{
    // The members are set first, since fitHeader, ratingIdentity and rebuildBody read them rather
    // than the arguments.
    m_title = title;
    m_brief = std::move(brief);
    m_isLoading = isLoading;
    m_actions = std::move(actions);

    const auto layout = MorningBriefCardContent::layout(m_isLoading, m_brief.has_value(),
                                                        m_brief && m_brief->summary.has_value(),
                                                        bool(m_actions.onRegenerate));
    m_titleLabel->setText(m_title);
    // Holds whether the layout asks for the time; whether it is really shown depends on the width
    // too and is settled in fitHeader.
    m_timeWanted = layout.timeMade;
    m_time->setText(m_brief ? MorningBriefCardContent::plainShortTime(m_brief->generatedAt) : QString());
    m_ratingSlot->setVisible(layout.rating);
    // A brief made again has a new identity, so its rating starts unset.
    if (m_brief)
        m_rating->setIdentity(ratingIdentity());
    m_spinnerFrame->setVisible(layout.spinner);
    m_regenerate->setVisible(layout.regenerate);
    // Must follow the visibility changes above, because fitHeader leaves hidden parts out of its
    // sum.
    fitHeader();
    setAccessibleName(m_title);
    rebuildBody();
}

void MorningBriefCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeader();
}

void MorningBriefCard::fitHeader()
{
    // On a narrow card the time the brief was made gives way first, so the
    // title stays whole; the title is elided only when even that is not enough.
    // Before the card has its width it shows everything it was asked to.
    if (!m_timeWanted || width() <= 0 || !testAttribute(Qt::WA_Resized)) {
        m_time->setVisible(m_timeWanted);
        return;
    }
    // Must equal the spacing given to the header row in the constructor, or the sum no longer
    // matches the real row.
    constexpr int spacing = 6;
    int needed = 2 * cardMargin + QFontMetrics(Theme::font(13, QFont::DemiBold)).horizontalAdvance(m_title) + 1;
    // The title is the first part, already counted in the width above.
    int parts = 1;
    for (QWidget *part : {static_cast<QWidget *>(m_sun), static_cast<QWidget *>(m_time), m_ratingSlot,
                          m_spinnerFrame, static_cast<QWidget *>(m_regenerate), static_cast<QWidget *>(m_hide)}) {
        // The time is counted even while hidden, since the sum decides whether it may be shown;
        // otherwise hiding it would make room and bring it back at the next call. isHidden asks
        // for the part's own state, whereas isVisible is also false while the card itself is off
        // screen.
        if (part != m_time && part->isHidden())
            continue;
        needed += part->sizeHint().width();
        ++parts;
    }
    // Five parts have four gaps. With a 120 wide title, margins of 24, the extra 1, and a sun,
    // time and two buttons of 16, 40, 20 and 20, the sum is 241 + 24 = 265: at width 265 the time
    // shows, at 264 it goes.
    needed += spacing * (parts - 1);
    m_time->setVisible(width() >= needed);
}

QString MorningBriefCard::ratingIdentity() const
{
    return m_brief ? MorningBriefCardContent::ratingIdentity(*m_brief) : QString();
}

std::optional<FeedbackContext> MorningBriefCard::ratingContext() const
{
    // Without a brief there is no context; the rating buttons' callback then hands over a default
    // FeedbackContext.
    if (!m_brief)
        return std::nullopt;
    return MorningBriefCardContent::ratingContext(*m_brief, m_clock->now(), AppSettings::kavriModel());
}

void MorningBriefCard::rebuildBody()
{
    // The old body may hold the very widget whose click led here, such as the sources header, so
    // it is deleted later, once that handler has returned. Until then it is out of the column and
    // hidden, so it never shows beside the new one. The pointer is cleared because the early
    // return below makes no new body.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    // Asked again here because toggleSources calls this method without going through setContent.
    const auto layout = MorningBriefCardContent::layout(m_isLoading, m_brief.has_value(),
                                                        m_brief && m_brief->summary.has_value(),
                                                        bool(m_actions.onRegenerate));
    if (layout.body == MorningBriefCardContent::Body::nothing) {
        updateGeometry();
        return;
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (layout.body == MorningBriefCardContent::Body::loadingLine) {
        auto *line = hbox(6);
        line->addWidget(new MiniSpinner(12, m_body), 0, Qt::AlignVCenter);
        line->addWidget(secondaryLabel(MorningBriefCardContent::loadingText(), Theme::font(12), m_body), 0,
                        Qt::AlignVCenter);
        line->addStretch(1);
        column->addLayout(line);
    } else {
        // Relies on the layout choosing this branch just when there is a brief; likewise the
        // summary below is read on the layout's word that it exists.
        const DailyBrief &brief = *m_brief;
        if (layout.summary == MorningBriefCardContent::Summary::text) {
            auto *summary = new ClampedText(*brief.summary, Theme::font(13), Theme::Color::label, 0, 2, m_body);
            summary->setObjectName(QStringLiteral("summary"));
            column->addWidget(summary);
        } else if (layout.summary == MorningBriefCardContent::Summary::retryLine) {
            auto *line = hbox(6);
            line->addWidget(secondaryLabel(MorningBriefCardContent::summaryFailedText(), Theme::font(12), m_body), 0,
                            Qt::AlignVCenter);
            // Unlike the header's button, this one keeps a copy of onRegenerate. It stays current
            // because setContent builds a new body whenever the actions are replaced.
            auto *retry = textButton(MorningBriefCardContent::retryTitle(), m_actions.onRegenerate, m_body);
            retry->setObjectName(QStringLiteral("retry"));
            line->addWidget(retry, 0, Qt::AlignVCenter);
            line->addStretch(1);
            column->addLayout(line);
        }
        m_chips = new BriefStatChips(brief.stats, m_body);
        column->addWidget(m_chips);
        if (!brief.focus.empty()) {
            auto *focus = new QVBoxLayout;
            focus->setContentsMargins(0, 0, 0, 0);
            focus->setSpacing(2);
            // The rows look up onOpenMeeting when activated and pass on the id they are given;
            // with no action set, nothing happens.
            for (const auto &item : brief.focus)
                focus->addWidget(new FocusRow(item, [this](const QString &id) {
                    if (m_actions.onOpenMeeting)
                        m_actions.onOpenMeeting(id);
                }, m_body));
            column->addLayout(focus);
        }
        // A brief without a source list and one with an empty list are treated alike: no section
        // at all.
        if (brief.sources && !brief.sources->empty())
            column->addWidget(sourcesSection(*brief.sources));
    }
    m_column->addWidget(m_body);
    updateGeometry();
}

// Builds the section for the current m_showSources: closed, it is the header alone, with no
// widgets made for the lines. The section is a child of m_body, so m_body must be set before the
// call and takes the section with it when replaced.
QWidget *MorningBriefCard::sourcesSection(const std::vector<DailyBrief::Source> &sources)
{
    auto *section = new QWidget(m_body);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The count covers the sources of all groups together. m_showSources belongs to the card and
    // not to the body, so an open list stays open when a new brief arrives.
    m_sourcesHeader = new DisclosureHeader(MorningBriefCardContent::sourcesTitle(), qint64(sources.size()),
                                           m_showSources, [this] { toggleSources(); }, nullptr, section);
    column->addWidget(m_sourcesHeader);
    if (!m_showSources)
        return section;

    auto *groups = new QVBoxLayout;
    groups->setContentsMargins(8, 0, 8, 0);
    groups->setSpacing(8);
    for (const auto &group : MorningBriefCardContent::sourceGroups(sources)) {
        auto *lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        // The heading is taken from the group's first source, so sourceGroups must not return an
        // empty group.
        auto *heading = new ClampedText(MorningBriefCardContent::groupHeading(group.front()),
                                        Theme::font(11, QFont::DemiBold), Theme::Color::secondaryLabel, 1, 0, section);
        heading->setObjectName(QStringLiteral("groupHeading"));
        lines->addWidget(heading);
        for (const auto &source : group) {
            auto *line = hbox(4);
            auto *icon = new Glyph(source.kind == DailyBrief::Source::Kind::email ? u"envelope"_symbol
                                                                                  : u"doc.text"_symbol,
                                   11, QFont::Normal, section);
            line->addWidget(icon, 0, Qt::AlignTop);
            auto *text = new ClampedText(source.text, Theme::font(11), Theme::Color::secondaryLabel, 2, 0, section);
            // The tooltip is made from the whole text, as the line itself may be cut short.
            text->setToolTip(PlainToolTip::from(source.text));
            line->addWidget(text, 1);
            lines->addLayout(line);
        }
        groups->addLayout(lines);
    }
    column->addLayout(groups);
    return section;
}

void MorningBriefCard::toggleSources()
{
    // Flipped before the rebuild, because sourcesSection reads it to decide whether to build the
    // list.
    m_showSources = !m_showSources;
    // The list shows or hides at once; the header's chevron turns with the
    // spring unless motion is reduced.
    rebuildBody();
    if (!m_sourcesHeader)
        return;
    // The header that was clicked went away with the old body. Its replacement takes the focus, so
    // the same key can toggle the section again.
    m_sourcesHeader->setFocus(Qt::OtherFocusReason);
    if (const auto curve = Motion::springUnlessReduced()) {
        auto *turn = new QVariantAnimation(m_sourcesHeader);
        // The new header was built for the new state, so the turn begins at the angle of the old
        // one: opening runs from 0 to 90 degrees, closing from 90 to 0.
        turn->setStartValue(m_showSources ? 0.0 : 90.0);
        turn->setEndValue(m_showSources ? 90.0 : 0.0);
        turn->setDuration(curve->durationMs);
        turn->setEasingCurve(curve->easing);
        // The header is both the animation's parent and the connection's context, so if another
        // rebuild deletes it in mid-turn, the animation goes too and nothing calls into a deleted
        // header.
        connect(turn, &QVariantAnimation::valueChanged, m_sourcesHeader,
                [header = m_sourcesHeader.data()](const QVariant &value) { header->setChevronDegrees(value.toReal()); });
        // Frees the animation when the turn ends, as the header may live on much longer.
        turn->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void MorningBriefCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = Tone::highlight();
    QPainterPath shape;
    // A pen 1 wide is centred on its path. Drawn half a pixel in, the border of a 100 wide card
    // runs along 0.5 and 99.5 and covers 0 to 100, with nothing clipped at the edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    QColor fill = highlight;
    fill.setAlphaF(0.07f);
    painter.fillPath(shape, fill);
    QColor border = highlight;
    border.setAlphaF(0.16f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}
