#pragma once

#include <QStringList>
#include <QWidget>

// The dashed pill of a free gap: its texts on one line (the first in medium
// weight), 26 tall, on a faint fill with a dashed border; it takes the
// width it is given and cuts the last text when short of room.
class FreeTimePill : public QWidget {
    Q_OBJECT
public:
    explicit FreeTimePill(QStringList texts, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_texts;
};
