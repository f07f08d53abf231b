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
    // The same sentence the AI session gives when no AI server is configured.
    QString description() const override;

    Kind kind() const { return Kind::missingAPIKey; }

    // There is only one case, so every value equals every other.
    bool operator==(const PrepError &) const { return true; }

    // The user-visible sentence for "no AI server address is configured",
    // shared with the AI session's own error of that case.
    static QString notConfiguredText();

private:
    PrepError() = default;
};
