#pragma once

#include "Views/Shared/HoverButton.h"

#include <QPointer>

#include <functional>

// The one-line header of a collapsible section: a chevron that points down
// when the section is open, the title, a count badge, free space and the
// caller's trailing widget. The whole row is one button; a click (anywhere,
// empty space included) calls `toggle` once. The header never opens or
// closes anything itself: the caller owns `expanded` and sets it back.
// Assistive technology sees a button that is expanded or collapsed.
class DisclosureHeader : public HoverButton {
    Q_OBJECT
    // Read by assistive technology (DisclosureAccessible).
    Q_PROPERTY(bool expanded READ isExpanded)
    Q_PROPERTY(bool foldable READ isFoldable)
public:
    DisclosureHeader(const QString &title, qint64 count, bool expanded, std::function<void()> toggle,
                     QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString &title);
    void setCount(qint64 count);
    void setExpanded(bool expanded);
    // Sets `expanded` and turns the chevron to its new end with the section
    // spring (at once under reduced motion).
    void turnTo(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // Whether a click can open or close the section (a section too short to
    // fold says so to assistive technology); true unless the caller says not.
    void setFoldable(bool foldable) { m_foldable = foldable; }
    bool isFoldable() const { return m_foldable; }
    QWidget *trailing() const { return m_trailing; }
    // The chevron's turn in degrees; the caller's animation may set it between
    // 0 and 90 (setExpanded sets the end value at once).
    qreal chevronDegrees() const { return m_chevronDegrees; }
    void setChevronDegrees(qreal degrees);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void refresh();
    qreal leadingWidth(const QString &title) const;

    qint64 m_count;
    bool m_expanded;
    bool m_foldable = true;
    qreal m_chevronDegrees;
    QPointer<QWidget> m_trailing;
};
