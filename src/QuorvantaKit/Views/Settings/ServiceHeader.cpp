/*
 * Builds a service's row from a Content it keeps a copy of: icon, title over detail, then badge.
 * The copy holds the full detail, while the detail label's own text is replaced by a shortened one
 * at each resize.
 */
#include "Views/Settings/ServiceHeader.h"

#include "Views/Settings/AccountAvatar.h"
#include "Views/Settings/IconTile.h"
#include "Views/Settings/StatusBadge.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/PlainToolTip.h"

#include <QBoxLayout>
#include <QFontMetrics>

ServiceHeader::ServiceHeader(const Content &content, QWidget *parent) : QWidget(parent), m_content(content)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    if (content.account)
        m_icon = new AccountAvatar(content.account->name, content.account->photoURL, content.symbol, content.tint, 36,
                                   this);
    else
        m_icon = new IconTile(content.symbol, content.tint, 32, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ThemedLabel(content.title, Theme::Color::label, 13, QFont::DemiBold, this);
    m_detail = new ThemedLabel(content.detail, Theme::Color::secondaryLabel, 12, QFont::Normal, this);
    m_detail->setMinimumWidth(40);
    // Ignored takes the text's length out of the row's width, so a long detail cannot widen the
    // window; the minimum of 40 keeps some of it in view.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setToolTip(PlainToolTip::from(content.detail));
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);

    m_badge = new StatusBadge(content.status.text, content.status.kind, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    setAccessibleName(content.title + QStringLiteral(", ") + content.detail + QStringLiteral(", ") +
                      content.status.text);
}

QString ServiceHeader::title() const
{
    return m_title->text();
}

void ServiceHeader::resizeEvent(QResizeEvent *event)
{
    // Qt passes a resize to the layout before this handler, so the detail label already has its
    // new width when it is shortened.
    QWidget::resizeEvent(event);
    elideDetail();
}

void ServiceHeader::elideDetail()
{
    // Shortens the stored text, not the label's, so that widening the row brings the missing
    // characters back.
    const QFontMetrics metrics(m_detail->font());
    m_detail->setText(metrics.elidedText(m_content.detail, Qt::ElideMiddle, std::max(0, m_detail->width())));
}
