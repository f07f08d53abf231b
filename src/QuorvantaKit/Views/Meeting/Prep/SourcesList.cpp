/*
 * Builds a collapsible section of sources from a frame made once and contents that are remade. The
 * constructor creates the header, the summary and the container for the rows, then rebuild() fills
 * them from m_sources; setSources() takes the same path when the list has changed. m_expanded
 * holds the open state: toggle() flips it and rebuild() applies it again, so new sources leave an
 * open section open.
 */
#include "Views/Meeting/Prep/SourcesList.h"

#include "Presentation/SourcesListContent.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/Prep/SourceRow.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/LabelColor.h"

#include <QHBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
// One kind's count with its icon, in the secondary colour.
void addKindLabel(QHBoxLayout *layout, QWidget *parent, const QString &symbol, qsizetype count)
{
    auto *icon = new Glyph(symbol, 11, QFont::Medium, parent);
    auto *text = new QLabel(QString::number(count), parent);
    text->setFont(Theme::font(11, QFont::Medium));
    setLabelColor(text, Theme::shared().color(Theme::Color::secondaryLabel));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(3);
    pair->addWidget(icon, 0, Qt::AlignVCenter);
    pair->addWidget(text, 0, Qt::AlignVCenter);
    layout->addLayout(pair);
}
} // namespace

SourcesList::SourcesList(const std::vector<PrepSource> &sources, std::shared_ptr<BrowserOpener> browser, QWidget *parent)
    : QWidget(parent), m_sources(sources), m_browser(std::move(browser))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Made before the header, whose constructor takes it as the trailing view.
    m_summary = new QWidget;
    // The count of 0 is a placeholder until rebuild() sets the real one.
    m_header = new DisclosureHeader(tr("Sources"), 0, false, [this] { toggle(); }, m_summary, this);
    column->addWidget(m_header);
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);
    rebuild();
}

void SourcesList::setSources(const std::vector<PrepSource> &sources)
{
    // An equal list keeps the existing rows, so a repeated update does not destroy the row under
    // the pointer or the one with focus.
    if (sources == m_sources)
        return;
    m_sources = sources;
    rebuild();
}

void SourcesList::toggle()
{
    m_expanded = !m_expanded;
    m_rows->setVisible(m_expanded);
    m_header->turnTo(m_expanded);
}

void SourcesList::rebuild()
{
    // The kind summary: e-mails first, then Slack; a kind without sources has no label.
    delete m_summary->layout();
    // Deleting a layout leaves its widgets alive as children of m_summary, so the old icons and
    // counts go separately. The old layout must be gone first, since a widget accepts only one. On
    // the first call there is neither a layout nor a child.
    for (QWidget *child : m_summary->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    auto *kinds = new QHBoxLayout(m_summary);
    kinds->setContentsMargins(0, 0, 0, 0);
    kinds->setSpacing(8);
    const SourcesListContent::KindCounts counts = SourcesListContent::kindCounts(m_sources);
    if (counts.emails > 0)
        addKindLabel(kinds, m_summary, SourcesListContent::kindSymbol(PrepSource::Kind::email), counts.emails);
    if (counts.slack > 0)
        addKindLabel(kinds, m_summary, SourcesListContent::kindSymbol(PrepSource::Kind::slack), counts.slack);
    m_summary->adjustSize();
    m_header->setCount(qint64(m_sources.size()));
    // The header places its trailing view when it is resized.
    QResizeEvent resize(m_header->size(), m_header->size());
    // sendEvent() delivers the event before it returns, even though the header's size is
    // unchanged, so the resized summary is placed at once.
    QCoreApplication::sendEvent(m_header, &resize);

    // takeAt() hands the item to the caller and returns null when none is left. Deleting the item
    // does not delete its widget, so both are deleted.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PrepSource &source : m_sources)
        m_rowsLayout->addWidget(new SourceRow(source, m_browser, m_rows));
    m_rows->setVisible(m_expanded);
    m_header->setExpanded(m_expanded);
}
