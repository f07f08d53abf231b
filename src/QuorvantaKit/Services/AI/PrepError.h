#pragma once

#include "Support/Error.h"

// The error of a prep note that cannot be made at all.
class PrepError : public ErrorBase<PrepError> {
public:
    enum class Kind { missingAPIKey = 0 };

    // A prep note was asked for while no language-model client can be built
    // (no AI server address configured).
    static PrepError missingAPIKey() { return PrepError(); }

    QString typeName() const override { return QStringLiteral("QuorvantaKit.PrepError"); }
    qint64 code() const override { return static_cast<qint64>(Kind::missingAPIKey); }
    // The AI session's own sentence for "no AI server is configured", so the
    // one state reads the same in a prep note and in a search answer.
    QString description() const override;

    Kind kind() const { return Kind::missingAPIKey; }

    // There is only one case, so every value equals every other.
    bool operator==(const PrepError &) const { return true; }

private:
    PrepError() = default;
};
