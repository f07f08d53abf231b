#pragma once

#include <QHash>
#include <QLabel>
#include <QTextLayout>

#include <optional>

// A wrapping plain-text label for text that can run to many screens (an
// answer that cites a thousand sources). It sizes and draws the text the way
// a plain QLabel does, but shapes it once into a QTextLayout, re-wraps that
// only when the width changes, remembers its heights per width, and paints
// only the lines inside the exposed area. Once the text is made selectable
// the label's own text machinery draws it, so selection and copying behave as
// in any label.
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
    // The text's bounding size when wrapped at `width` pixels, as the label
    // measures it; leaves the layout wrapped at that width.
    QSize wrappedSize(int width) const;
    // The size the label asks for when offered `width` (-1: its own choice).
    QSize sizeForWidth(int width) const;
    void prepare() const;
    void forget() const;

    mutable QTextLayout m_layout;
    mutable QString m_preparedFrom;
    mutable bool m_prepared = false;
    mutable int m_wrappedAt = -1;
    mutable QSize m_wrappedSize;
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSizeHint;
};
