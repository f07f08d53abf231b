#pragma once

// Opens a place in a map web site: resolves the place text, builds the map
// site's search link for the text that was found (or the fallback text), with
// the map site chosen from the text as given, and hands it to the browser.

#include "Platform/BrowserOpener.h"
#include "Services/Places/PlaceResolver.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace MapOpener {

// Starts the lookup and the opening on the main thread; nothing is shown on failure.
void open(QString text);

// The same with a given resolver and browser; gives the link that was handed
// over, none when there was no link or the browser refused it.
QCoro::Task<std::optional<QUrl>> open(QString text, std::shared_ptr<PlaceResolver> resolver,
                                      std::shared_ptr<BrowserOpener> browser);

} // namespace MapOpener
