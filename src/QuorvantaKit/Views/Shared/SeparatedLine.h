#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A footer line of short pieces with a separator between each two ("From 3
// emails · 10:59 AM · Edited 11:04 AM"), each piece in its own colour. It
// wraps only between two pieces and leaves the separator out where it wraps,
// so that no line starts or ends with one; a piece never splits unless it is
// wider than the line by itself. Outside text is drawn as the characters it is.
class SeparatedLine final : public QWidget {
    Q_OBJECT
public:
    struct Piece {
        QString text;
        QColor color;
        // Drawn before the piece when a piece precedes it on its line.
        QString separator = QStringLiteral(" \u00B7 ");
    };

    explicit SeparatedLine(QWidget *parent = nullptr);

    void setPieces(QList<Piece> pieces);
    const QList<Piece> &pieces() const { return m_pieces; }
    // Each line's text as drawn at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QList<QList<int>> layoutLines(int width) const;
    int lineHeight(const QList<int> &line, int width) const;

    QList<Piece> m_pieces;
};
