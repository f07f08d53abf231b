#pragma once

#include "Presentation/StatusBadgeContent.h"

#include <QWidget>

// A capsule stating a state: a dot and the text in the kind's colour on the
// same colour faintly filled. The text is shown as given.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    using Kind = StatusBadgeContent::Kind;

    StatusBadge(const QString &text, Kind kind, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }
    void setBadge(const QString &text, Kind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Kind m_kind;
};
