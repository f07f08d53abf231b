#pragma once

#include "Platform/MailOpener.h"

#include <QList>
#include <QUrl>

namespace QuorvantaTest {

// A mail program that records what it was asked to open and accepts or
// refuses as the test says. Like the desktop's, it opens only mailto: addresses.
class FakeMailOpener : public MailOpener {
public:
    bool open(const QUrl &url) override
    {
        requests.push_back(url);
        if (!isMailAddress(url))
            return false;
        if (!accepts)
            return false;
        opened.push_back(url);
        return true;
    }

    bool accepts = true;
    QList<QUrl> requests; // everything asked for
    QList<QUrl> opened; // what a mail program would have shown
};

} // namespace QuorvantaTest
