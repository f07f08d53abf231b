#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

// The small-icon view: the name "kavri" draws the AI mark, any other name a
// symbol of the registry, tinted with the foreground colour (the secondary
// label colour unless one is set). The paint functions are shared with the
// buttons and badges that draw a glyph inside themselves.
class Glyph : public QWidget {
    Q_OBJECT
public:
    explicit Glyph(const QString &name, qreal size, QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    qreal glyphSize() const { return m_size; }
    // Clears to follow the theme's secondary label colour.
    void setColor(std::optional<QColor> color);
    // The colour of a two-colour symbol's second layer; none: one colour for both.
    void setSecondaryColor(std::optional<QColor> color);
    std::optional<QColor> secondaryColor() const { return m_secondaryColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The side of the square a symbol of point size `size` is drawn in.
    static qreal symbolSide(qreal size);
    // The square a glyph takes: the mark's frame or the symbol's square.
    static QSizeF frame(const QString &name, qreal size);
    // Draws the glyph centred in `box`; a symbol's second layer in `secondary` when given.
    static void paint(QPainter &painter, const QString &name, const QRectF &box, qreal size, const QColor &color,
                      const std::optional<QColor> &secondary = std::nullopt);
    // The glyph drawn as paint() draws it, centred in a transparent square of
    // `side` logical pixels for a screen of `devicePixelRatio`: for labels and
    // icons that show a pixmap.
    static QPixmap pixmap(const QString &name, qreal side, qreal size, const QColor &color, qreal devicePixelRatio);
    // The glyph as a black template image of `pointSize` at scale 2, for
    // places that need an image (tab icons); null for an unknown symbol.
    static QImage templateImage(const QString &name, qreal pointSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    QFont::Weight m_weight;
    std::optional<QColor> m_color;
    std::optional<QColor> m_secondaryColor;
};
