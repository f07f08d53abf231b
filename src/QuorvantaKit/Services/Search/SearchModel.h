#pragma once

#include "Support/Async.h"

#include <QString>

#include <QCoro/QCoroTask>

// The language model as the search answer uses it: one non-streaming request
// with a system prompt and a user message, giving the answer text (folded to
// one paragraph, or with only reasoning blocks removed when `raw`). The
// application hands in its language-model client behind this interface.
class SearchModel {
public:
    virtual ~SearchModel();

    // Throws the client's errors (KavriError, a transport error, CancellationError).
    virtual QCoro::Task<QString> complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                          Async::Context context) = 0;
};
