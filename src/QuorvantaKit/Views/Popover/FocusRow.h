#pragma once

#include "Services/AI/DailyBrief.h"
#include "Views/Shared/HoverButton.h"

#include <functional>

class ClampedText;

// One thing to remember on the brief card: its time (or "•") and its text in
// up to two lines. An item tied to a meeting opens that meeting's prep note;
// one without a meeting is shown but disabled.
class FocusRow : public HoverButton {
    Q_OBJECT
public:
    FocusRow(DailyBrief::Focus item, std::function<void(const QString &)> onOpen, QWidget *parent = nullptr);

    const DailyBrief::Focus &item() const { return m_item; }
    // The opacity of the hover rectangle drawn now.
    qreal highlightOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    DailyBrief::Focus m_item;
    ClampedText *m_time;
    ClampedText *m_text;
};
