#pragma once

#include <QWidget>

// The crown of a meeting the user hosts: compact, only the crown ("You're
// hosting" as tooltip); otherwise the crown and "Hosting" on a faint capsule.
class HostBadge : public QWidget {
    Q_OBJECT
public:
    explicit HostBadge(bool compact, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    bool m_compact;
};
