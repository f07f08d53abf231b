// Feeds arbitrary bytes to what the Slack sign-in reads from outside: the
// relay's token reply and the query of the browser's redirect. The sign-in's
// own errors are expected; anything else (a crash, a sanitizer report, a
// hang) is a fault.
#include "Auth/AuthError.h"
#include "Services/Slack/SlackAuth.h"
#include "Services/Slack/SlackError.h"
#include "Support/HTTPError.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)SlackAuth::tokenFrom(200, bytes);
    } catch (const SlackError &) {
    } catch (const HTTPError &) {
    }
    const QUrl callback = QUrl::fromEncoded("http://127.0.0.1:1/slack/callback?" + bytes);
    (void)SlackAuth::callbackItems(callback);
    try {
        (void)SlackAuth::codeFrom(callback, QStringLiteral("1.AAAAAAAAAAAAAAAAAAAAAA"));
    } catch (const AuthError &) {
    }
    return 0;
}
