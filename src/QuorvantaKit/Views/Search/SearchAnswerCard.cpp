/*
 * Shows one answer as a rounded card: a header, then a placeholder, the text with its source rows,
 * or an error. The constructor, a changed answer and a theme change all go through rebuild, which
 * discards the old widgets and makes new ones from m_answer. Source rows are added in batches by
 * addSources, which rebuild starts and which then queues itself until the list is complete. The
 * labels become selectable later, through the card's event filter, and a click on a source row
 * leaves the card as openHit.
 */
#include "Views/Search/SearchAnswerCard.h"

#include "Presentation/SearchAnswerContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Search/AnswerTextLabel.h"
#include "Views/Search/RedactedText.h"
#include "Views/Search/SearchSourceRow.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/SectionLabel.h"
#include "Views/Shared/WrappingPolicy.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A dynamic property that marks a label whose selection is still off; eventFilter clears it when
// it switches selection on.
constexpr const char *selectableKey = "searchSelectableOnDemand";
constexpr int firstSourceBatch = 12;
constexpr int laterSourceBatch = 48;

QLabel *answerLabel(const QString &text, const QFont &font, const QColor &color, bool selectable)
{
    auto *label = new AnswerTextLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    // AnswerTextLabel paints with its foreground role, which is WindowText by default. Text gets
    // the same colour so that both roles agree.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    if (selectable) {
        // Selection needs the label's full text machinery, which costs a
        // frame on a long answer; it is switched on when the user first
        // presses on the text or tabs to it.
        label->setProperty(selectableKey, true);
        // Without a focus policy that accepts Tab, the label would get no FocusIn from the
        // keyboard and selection could be started only by mouse.
        label->setFocusPolicy(Qt::StrongFocus);
        label->setCursor(Qt::IBeamCursor);
    }
    label->setSizePolicy(wrappingPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    return label;
}

} // namespace

SearchAnswerCard::SearchAnswerCard(const AppModel::SearchAnswer &answer, QWidget *parent)
    : QWidget(parent), m_answer(answer), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(tr("Answer"));
    // Fonts and colours are read while the widgets are built, so a new theme needs a rebuild and
    // not just a repaint.
    connect(&Theme::shared(), &Theme::changed, this, &SearchAnswerCard::rebuild);
    rebuild();
}

QList<qint64> SearchAnswerCard::citations(const QString &text)
{
    return SearchAnswerContent::citations(text);
}

void SearchAnswerCard::setAnswer(const AppModel::SearchAnswer &answer)
{
    // An equal answer keeps the present widgets, and with them a selection the user has made and
    // the rows already added.
    if (answer == m_answer)
        return;
    m_answer = answer;
    rebuild();
}

void SearchAnswerCard::rebuild()
{
    // The card is small and drawn from one value, so it is made anew from it.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater waits for the event loop, so the old widget is hidden now to keep it
            // from showing beside its replacement. What was built inside it, such as the source
            // rows, goes with it.
            widget->hide();
            widget->deleteLater();
        }
        else if (item->layout())
            delete item->layout();
        delete item;
    }
    // These point into the widgets just discarded. m_sources must also be empty before addSources
    // runs, because its size is the index of the next source to add.
    m_copy = nullptr;
    m_sources.clear();
    m_body = nullptr;
    m_sourceList = nullptr;
    m_pendingSources.clear();
    // A batch queued for the previous contents compares this number with the one it captured, and
    // does nothing when they differ.
    ++m_generation;

    const Theme &theme = Theme::shared();
    const QColor secondary = theme.color(Theme::Color::secondaryLabel);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    auto *mark = new Glyph(u"kavri"_symbol, 9.5, QFont::DemiBold, header);
    mark->setColor(secondary);
    headerRow->addWidget(mark, 0, Qt::AlignVCenter);
    headerRow->addWidget(new SectionLabel(tr("Answer"), std::nullopt, header), 0, Qt::AlignVCenter);
    headerRow->addStretch();
    if (m_answer.text) {
        const QString text = *m_answer.text;
        m_copy = new CopyButton([text] { return text; }, 20, header);
        headerRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    } else {
        // The header keeps the copy button's height, so the card does not
        // jump when the answer arrives.
        header->setMinimumHeight(20);
    }
    m_layout->addWidget(header);

    // The text and error cases dereference m_answer.text and m_answer.error, so body() may choose
    // them only when that value is present.
    switch (SearchAnswerContent::body(m_answer)) {
    case SearchAnswerContent::Body::loading:
        m_body = new RedactedText(tr("Looking through your meetings and notes to answer this question…"), this);
        m_layout->addWidget(m_body);
        break;
    case SearchAnswerContent::Body::text: {
        m_body = new QWidget(this);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *text = answerLabel(*m_answer.text, Theme::font(13), theme.color(Theme::Color::label), true);
        // The filter is what turns selection on; a label marked selectable but not watched by the
        // card would stay plain.
        text->installEventFilter(this);
        text->setAccessibleName(tr("Answer"));
        column->addWidget(text);
        const QList<SearchAnswerContent::Source> sources = SearchAnswerContent::sources(*m_answer.text, m_answer.sources);
        if (!sources.isEmpty()) {
            m_sourceList = new QVBoxLayout;
            m_sourceList->setSpacing(2);
            column->addLayout(m_sourceList);
            // This stays the full list and is not shortened as rows appear. The rows already made
            // tell how far addSources has come.
            m_pendingSources = sources;
            addSources(firstSourceBatch);
        }
        m_layout->addWidget(m_body);
        break;
    }
    case SearchAnswerContent::Body::error: {
        m_body = new QWidget(this);
        auto *line = new QHBoxLayout(m_body);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *symbol = new Glyph(u"exclamationmark.triangle.fill"_symbol, 12, QFont::Normal, m_body);
        symbol->setColor(Tone::warning());
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto *message = answerLabel(*m_answer.error, Theme::font(12), Tone::warning(), true);
        message->installEventFilter(this);
        line->addWidget(message, 1);
        m_layout->addWidget(m_body);
        break;
    }
    case SearchAnswerContent::Body::none:
        break;
    }
    update();
}

bool SearchAnswerCard::eventFilter(QObject *watched, QEvent *event)
{
    // This runs before the label handles the event, and the event is passed on, so the press that
    // switches selection on also reaches the label as a selectable one. Clearing the mark makes
    // the switch happen once per label.
    auto *label = qobject_cast<QLabel *>(watched);
    if (label && label->property(selectableKey).toBool() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)) {
        label->setProperty(selectableKey, false);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchAnswerCard::addSources(int count)
{
    // An answer cites a handful of records; should it cite many, the rows
    // past the first screen follow in later turns of the event loop.
    const qsizetype end = std::min<qsizetype>(m_sources.size() + count, m_pendingSources.size());
    // With 100 sources the calls add rows 0 to 11, then 12 to 59, then 60 to 99, where the list's
    // size cuts the last batch short.
    for (qsizetype i = m_sources.size(); i < end; ++i) {
        auto *row = new SearchSourceRow(m_pendingSources[i], m_body);
        // The row's click handler keeps its own copy of the hit, so it does not depend on
        // m_pendingSources, which a rebuild clears.
        const SearchIndex::Hit hit = m_pendingSources[i].hit;
        connect(row, &QAbstractButton::clicked, this, [this, hit] { emit openHit(hit); });
        m_sourceList->addWidget(row);
        m_sources.append(row);
    }
    if (m_sources.size() < m_pendingSources.size()) {
        const quint64 generation = m_generation;
        // With the card as context, the call is dropped if the card is destroyed first. A rebuild
        // leaves the card alive, hence the generation check as well.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                addSources(laterSourceBatch);
        });
    }
}

void SearchAnswerCard::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget, so
    // its edges are neither blurred nor cut.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, theme.color(Theme::Color::controlBackground, 0.6));
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.06), 1));
    painter.drawPath(shape);
}
