// The autostart file's switch, read from a file the desktop may rewrite:
// any bytes give a status, and a file the app writes itself reads as on.
#include "FuzzSupport.h"

#include "Distribution/LoginItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray entry = Fuzz::bytes(data, size);
    const LoginItem::Status status = LoginItem::statusOf(entry);
    FUZZ_CHECK(status == LoginItem::Status::enabled || status == LoginItem::Status::requiresApproval);
    // Whatever path the app runs from, its own entry reads as switched on.
    const QByteArray written = LoginItem::autostartEntry(QString::fromUtf8(entry)).toUtf8();
    FUZZ_CHECK(LoginItem::statusOf(written) == LoginItem::Status::enabled);
    return 0;
}
