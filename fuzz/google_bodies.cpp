// Google's token answers, ID tokens and error bodies: decoded or refused,
// never crashing; a stored credential reads back equal.
#include "FuzzSupport.h"

#include "Auth/GoogleAuth.h"
#include "Auth/GoogleCredential.h"
#include "Services/Google/GoogleAPIErrors.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

// Gives the same bytes to one reader after another; each JSON reader has its own try block, so a
// refusal there still lets the later readers run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray input = Fuzz::bytes(data, size);

    try {
        const auto token = GoogleAuth::TokenResponse::fromJSON(JSONReader::parse(input));
        (void)token;
    } catch (const Error &) {
    }
    try {
        const GoogleCredential credential = GoogleCredential::fromJSONBytes(input);
        // Compares credentials, not bytes: accepted input may differ in spacing or key order from
        // what toJSONBytes writes.
        FUZZ_CHECK(GoogleCredential::fromJSONBytes(credential.toJSONBytes()) == credential);
    } catch (const Error &) {
    }

    // No try from here on: an Error escaping from these readers would end the run.
    const QString text = QString::fromUtf8(input);
    if (const auto claims = GoogleAuth::claims(text))
        (void)GoogleAuth::expiry(text);

    (void)GoogleAPI::isRateLimit(input);
    const QString message = GoogleAPI::errorMessage(input, 403);
    (void)message;
    return 0;
}
