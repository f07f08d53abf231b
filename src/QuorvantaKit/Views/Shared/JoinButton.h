#pragma once

#include "Views/Shared/IconButton.h"

#include <QUrl>

#include <memory>

class BrowserOpener;

// The button that opens a meeting's video link: the service's badge at 16 on
// the icon button's hover circle, with the help "Join <service>".
class JoinButton : public IconButton {
    Q_OBJECT
public:
    JoinButton(const QUrl &url, qreal size, std::shared_ptr<BrowserOpener> opener = {}, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }

protected:
    void paintLabel(QPainter &painter, const QRectF &box) override;

private:
    QUrl m_url;
    std::shared_ptr<BrowserOpener> m_opener;
};
