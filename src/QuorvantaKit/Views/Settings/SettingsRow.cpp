#include "Views/Settings/SettingsRow.h"

#include "Views/Settings/ThemedLabel.h"

#include <QAbstractButton>
#include <QBoxLayout>

SettingsRow::SettingsRow(const QString &label, const QString &detail, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new ThemedLabel(label, Theme::Color::label, 13, QFont::Normal, this);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    if (!detail.isEmpty()) {
        m_detail = new ThemedLabel(detail, Theme::Color::secondaryLabel, 11, QFont::Normal, this);
        m_detail->setWordWrap(true);
        column->addWidget(m_detail);
    }
    row->addLayout(column, 1);
    m_content = new QHBoxLayout;
    m_content->setSpacing(8);
    row->addLayout(m_content, 0);
}

QString SettingsRow::label() const
{
    return m_label->text();
}

void SettingsRow::addContent(QWidget *widget)
{
    m_content->addWidget(widget, 0, Qt::AlignVCenter);
    // A control without words of its own (a switch, a picker) is named by its
    // row; a button that says what it does keeps its own words.
    const auto *button = qobject_cast<QAbstractButton *>(widget);
    const bool hasOwnText = button && !button->text().isEmpty();
    if (widget->accessibleName().isEmpty() && !hasOwnText)
        widget->setAccessibleName(m_label->text());
}
