#pragma once

#include "Services/AI/PrepSource.h"
#include "Views/Shared/HoverButton.h"

#include <memory>

class BrowserOpener;

// One source of a prep note: the kind icon (envelope for mail, "#" for
// Slack), the title on one line cut at the end, and an arrow when it opens.
// A click opens the source's address through the browser opener; a source
// without an openable address is shown disabled.
class SourceRow : public HoverButton {
    Q_OBJECT
public:
    SourceRow(const PrepSource &source, std::shared_ptr<BrowserOpener> browser, QWidget *parent = nullptr);

    const PrepSource &source() const { return m_source; }
    bool showsArrow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void open();

    PrepSource m_source;
    std::shared_ptr<BrowserOpener> m_browser;
};
