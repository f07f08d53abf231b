// Feeds outside bytes to every reader of the AI server's answers: the chat
// answer with its shaping (prose and raw), the error envelope of a refused
// request, the session grant and the usage counters. Readers may reject the
// input with their own errors; they must never crash, hang or read out of bounds.

#include "Services/AI/KavriClient.h"
#include "Services/AI/ManagedAI.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Fn>
void guarded(Fn fn)
{
    try {
        fn();
    } catch (const Error &) {
        // A decoding failure or an empty answer: the reader's documented outcome.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    guarded([&] { (void)KavriClient::answerText(body, false); });
    guarded([&] { (void)KavriClient::answerText(body, true); });
    (void)KavriClient::clean(QString::fromUtf8(body));

    // The error message of a refusal; the status does not change how the body is read.
    const KavriError error = KavriClient::errorFor(500, body);
    (void)error.message().size();
    (void)ManagedAI::envelopeMessage(body);

    guarded([&] {
        const ManagedAI::Session session = ManagedAI::Session::fromJSON(JSONReader::parse(body));
        (void)session.expires().isValid();
    });
    guarded([&] { (void)ManagedAI::Usage::fromJSON(JSONReader::parse(body)); });
    return 0;
}
