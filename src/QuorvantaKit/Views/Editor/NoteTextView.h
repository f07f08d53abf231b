#pragma once

#include "Presentation/NoteStyle.h"

#include <QHash>
#include <QTextLayout>
#include <QWidget>

#include <memory>

// A note's text, read-only: the user's runs in the user colour, at most
// `lineLimit` lines (0: all), a faint highlight and the text cursor under the
// pointer, and a click (or Enter or Space from the keyboard) reported as
// `activated`. As a placeholder it draws its text smaller, in the tertiary
// colour, with no highlight and no help tag.
//
// The text is laid out once per text, limit and width, and only as far as
// the lines shown: a long note costs its layout once, not at every height
// query and paint.
class NoteTextView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { note, placeholder };

    explicit NoteTextView(Kind kind, QWidget *parent = nullptr);

    void setStyled(const NoteStyle::Styled &styled);
    const NoteStyle::Styled &styled() const { return m_styled; }
    void setLineLimit(int lines);
    bool isHovering() const { return m_hovering; }
    // The lines laid out at the current width, before the limit.
    int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated();
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    void changeEvent(QEvent *event) override;

private:
    // Lays the text out at `width` (the widget's width less the padding); with
    // a line limit, only the lines shown. `lines` counts every line of the text.
    void layOut(QTextLayout &layout, int width, int *height, int *lines, bool allLines = false) const;
    // The layout at a width, made once per text, limit, width and colours.
    const QTextLayout &laidOut(int width, int *height) const;
    // Forgets every layout and measured height (the text, limit or colours changed).
    void forgetLayout();
    void setHovering(bool hovering);

    Kind m_kind;
    NoteStyle::Styled m_styled;
    int m_lineLimit = 0;
    bool m_hovering = false;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
    // Heights measured at other widths, by text width.
    mutable QHash<int, int> m_heights;
};
