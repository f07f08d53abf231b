#pragma once

#include <QUrl>

#include <memory>

// Opens a new message in the user's mail program from a mailto: address.
// Tests put a mail program of their own in its place.
class MailOpener {
public:
    virtual ~MailOpener();

    // Asks the mail program to open the message; false when it could not be handed over.
    virtual bool open(const QUrl &url) = 0;

    // True for a well-formed mailto: address with a recipient and nothing that
    // names a host, a file or a program. Only such addresses are ever opened.
    static bool isMailAddress(const QUrl &url);

    // The desktop's mail handler (QDesktopServices); anything but a mailto:
    // address is refused. Call it on the main thread.
    static std::shared_ptr<MailOpener> system();
};
