#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class ThemedLabel;

// A section of a settings form in the grouped style: an optional header
// above, the rows on a rounded card with hairlines between them, and an
// optional footnote below.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &header = {}, QWidget *parent = nullptr);

    // Adds a row (a SettingsRow, a ServiceHeader, a caption...) to the card.
    void addRow(QWidget *row);
    void setFooter(const QString &text);
    ThemedLabel *footer() const { return m_footer; }
    QWidget *rowAt(int index) const;

private:
    class Card;
    Card *m_card = nullptr;
    ThemedLabel *m_footer = nullptr;
    QVBoxLayout *m_layout = nullptr;
};
