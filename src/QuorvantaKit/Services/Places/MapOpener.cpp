#include "Services/Places/MapOpener.h"

#include "Services/Places/PlaceQuery.h"
#include "Support/MapProvider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace MapOpener {

void open(QString text)
{
    const auto begin = [text] {
        Async::start<std::optional<QUrl>>(open(text, PlaceResolver::shared(), BrowserOpener::system()));
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, begin, Qt::QueuedConnection);
    else
        begin();
}

QCoro::Task<std::optional<QUrl>> open(QString text, std::shared_ptr<PlaceResolver> resolver,
                                      std::shared_ptr<BrowserOpener> browser)
{
    const QString found = co_await resolver->query(text);
    // The site follows the text the user clicked; the link carries what was found.
    const std::optional<QUrl> link = PlaceQuery::mapURL(found, MapProvider::forPlace(text));
    // The browser opener takes only http and https links.
    if (!link || !browser->open(*link))
        co_return std::nullopt;
    co_return link;
}

} // namespace MapOpener
