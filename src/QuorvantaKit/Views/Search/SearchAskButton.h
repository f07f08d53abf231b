#pragma once

#include "Views/Shared/HoverButton.h"

// The search bar's Ask button: the AI mark, "Ask" and a return-key hint in a
// faint accent capsule.
class SearchAskButton : public HoverButton {
    Q_OBJECT
public:
    explicit SearchAskButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
