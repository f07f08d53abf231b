#pragma once

// A browser that records the pages it is asked to open.

#include "Platform/BrowserOpener.h"

#include <QList>
#include <QUrl>

namespace QuorvantaTest {

class RecordingBrowser final : public BrowserOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace QuorvantaTest
