#pragma once

#include <QStringList>
#include <QWidget>

// The dashed pill of a free gap: its texts on one line (the first in medium
// weight), 26 tall, on a faint fill with a dashed border; it takes the
// width it is given and cuts the last text when short of room. A separator
// ("·") shows only with some of the text after it, so a narrow pill never
// ends in a bare separator or a lone "…".
class FreeTimePill : public QWidget {
    Q_OBJECT
public:
    explicit FreeTimePill(QStringList texts, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The texts drawn at the pill's width, as drawn (the last one cut with "…").
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Piece {
        QString text;
        qreal x;
    };
    QList<Piece> pieces() const;

    QStringList m_texts;
};
