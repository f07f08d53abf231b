#pragma once

#include "Presentation/NoteStyle.h"

#include <QWidget>

// A note's text, read-only: the user's runs in the user colour, at most
// `lineLimit` lines (0: all), a faint highlight and the text cursor under the
// pointer, and a click (or Enter or Space from the keyboard) reported as
// `activated`. As a placeholder it draws its text smaller, in the tertiary
// colour, with no highlight and no help tag.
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

private:
    // Lays the text out at `width` (the widget's width less the padding).
    void layOut(class QTextLayout &layout, int width, int *height, int *lines) const;
    void setHovering(bool hovering);

    Kind m_kind;
    NoteStyle::Styled m_styled;
    int m_lineLimit = 0;
    bool m_hovering = false;
};
