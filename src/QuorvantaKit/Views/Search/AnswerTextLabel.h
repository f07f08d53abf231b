#pragma once

#include <QHash>
#include <QLabel>
#include <QTextLayout>

#include <optional>

// A wrapping plain-text label for text that can run to many screens (an
// answer that cites a thousand sources). It sizes and draws the text the way
// a plain QLabel does, but shapes it into a QTextLayout only when the width
// changes (the size hints keep a layout of their own), remembers its heights
// per width, and paints only the lines inside the exposed area. Once the
// text is made selectable the label's own text machinery draws it, so
// selection and copying behave as in any label.
class AnswerTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit AnswerTextLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text shaped and wrapped at one width. Wrapping at another width
    // shapes the text again, so the width the label is shown at keeps its
    // own layout, apart from the widths its size hints try.
    struct Wrapping {
        QTextLayout layout;
        int at = -1;
        QSize size;
    };

    // The text's bounding size when wrapped at `width` pixels, as the label
    // measures it; leaves `wrapping` wrapped at that width.
    QSize wrappedSize(Wrapping &wrapping, int width) const;
    // The text's height on unbroken lines, read from `wrapping` wrapped at
    // width 0 (each word on its own line).
    int unwrappedHeight(const Wrapping &wrapping) const;
    // The size the label asks for when offered `width` (-1: its own choice),
    // measured with `wrapping`.
    QSize sizeForWidth(Wrapping &wrapping, int width) const;
    void prepare() const;
    void forget() const;

    mutable Wrapping m_shown;
    mutable Wrapping m_hints;
    mutable QString m_preparedFrom;
    mutable bool m_prepared = false;
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSizeHint;
};
