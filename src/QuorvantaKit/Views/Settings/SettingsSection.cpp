/*
 * Stacks an optional header, a card and an optional footnote in one column. A row added to the
 * section goes into the card, which wraps it in a padded holder and also lists the row itself, so
 * that rowAt returns the widget the caller passed in. The card paints its background and hairlines
 * beneath the rows, reading the holders' positions at each paint.
 */
#include "Views/Settings/SettingsSection.h"

#include "Presentation/Theme.h"
#include "Views/Settings/SettingsFootnote.h"
#include "Views/Settings/ThemedLabel.h"

#include <QBoxLayout>
#include <QPainter>

namespace {
constexpr int cardPadX = 12;
constexpr int rowPadY = 7;
constexpr qreal radius = 8;
} // namespace

// The rounded card the rows sit on; paints hairlines between them.
class SettingsSection::Card final : public QWidget {
public:
    explicit Card(QWidget *parent) : QWidget(parent)
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(cardPadX, 0, cardPadX, 0);
        m_rows->setSpacing(0);
        connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void add(QWidget *row)
    {
        // The holder carries the 7 pixels above and below the row, and its top edge is where the
        // hairline goes. The layout makes the row a child of the holder, so it is deleted with the
        // card.
        auto *holder = new QWidget(this);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, rowPadY, 0, rowPadY);
        layout->addWidget(row);
        m_rows->addWidget(holder);
        m_items.append(row);
    }

    QList<QWidget *> m_items;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = Theme::shared();
        // A 1 pixel pen is centred on its path, so the half pixel inset keeps the border whole: a
        // card 100 wide is outlined from 0.5 to 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme.color(Theme::Color::separator), 1));
        painter.setBrush(theme.color(Theme::Color::controlBackground));
        painter.drawRoundedRect(box, radius, radius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(theme.color(Theme::Color::separator), 1));
        bool first = true;
        for (int i = 0; i < m_rows->count(); ++i) {
            QWidget *holder = m_rows->itemAt(i)->widget();
            // Hidden holders neither get a line nor count as the first, so the topmost one showing
            // has no line above it. With the first of three hidden, only the third gets a line.
            if (!holder || holder->isHidden())
                continue;
            if (!first)
                painter.drawLine(cardPadX, holder->y(), width() - cardPadX, holder->y());
            first = false;
        }
    }

private:
    QVBoxLayout *m_rows = nullptr;
};

SettingsSection::SettingsSection(const QString &header, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    if (!header.isEmpty()) {
        auto *label = new ThemedLabel(header, Theme::Color::label, 13, QFont::DemiBold, this);
        label->setContentsMargins(cardPadX / 2, 0, 0, 0);
        m_layout->addWidget(label);
    }
    m_card = new Card(this);
    m_layout->addWidget(m_card);
}

void SettingsSection::addRow(QWidget *row)
{
    m_card->add(row);
}

void SettingsSection::setFooter(const QString &text)
{
    // The label is made once, below the card; later calls only replace its text.
    if (!m_footer) {
        m_footer = SettingsFootnote::make(text, this);
        m_footer->setContentsMargins(cardPadX / 2, 0, cardPadX / 2, 0);
        m_layout->addWidget(m_footer);
    }
    m_footer->setText(text);
}

QWidget *SettingsSection::rowAt(int index) const
{
    // Counts in the order of adding; an index out of range gives null.
    return m_card->m_items.value(index);
}
