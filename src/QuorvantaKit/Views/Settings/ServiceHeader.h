#pragma once

#include "Presentation/AccountsPaneContent.h"

#include <QWidget>

class StatusBadge;
class ThemedLabel;

// The header row of a service: the account's avatar (or the service's tile
// without an account), the title and a one-line detail shortened in its
// middle, and the status badge on the right.
class ServiceHeader : public QWidget {
    Q_OBJECT
public:
    using Content = AccountsPaneContent::Header;

    explicit ServiceHeader(const Content &content, QWidget *parent = nullptr);

    QString title() const;
    StatusBadge *badge() const { return m_badge; }
    // The avatar or the tile.
    QWidget *icon() const { return m_icon; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideDetail();

    Content m_content;
    QWidget *m_icon = nullptr;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_detail = nullptr;
    StatusBadge *m_badge = nullptr;
};
