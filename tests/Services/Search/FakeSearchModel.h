/*
 * Stands in for a language model in search tests. A call is recorded first, then takes the next
 * scripted reply, then runs the hook, and last returns the text or throws.
 */
#pragma once

#include "Services/Search/SearchModel.h"

#include <QList>
#include <QString>

#include <exception>
#include <variant>

namespace QuorvantaTest {

// A language model that answers from a script, in order, and records every request.
class FakeSearchModel final : public SearchModel {
public:
    struct Call {
        QString system;
        QString user;
        int maxTokens = 0;
        double temperature = 0;
        bool raw = false;
    };
    using Reply = std::variant<QString, std::exception_ptr>;

    QCoro::Task<QString> complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                  Async::Context context) override
    {
        calls << Call{system, user, maxTokens, temperature, raw};
        // With the script used up, the answer is an empty string, so a test need not script
        // replies it ignores.
        const Reply reply = replies.isEmpty() ? Reply(QString()) : replies.takeFirst();
        if (onCall)
            onCall(context);
        // Thrown inside the coroutine, so the exception reaches whoever awaits the task.
        if (const auto *error = std::get_if<std::exception_ptr>(&reply))
            std::rethrow_exception(*error);
        co_return std::get<QString>(reply);
    }

    QList<Reply> replies;
    QList<Call> calls;
    std::function<void(const Async::Context &)> onCall;
};

} // namespace QuorvantaTest
