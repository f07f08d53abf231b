#pragma once

#include "Support/Error.h"

// Why an update was refused or could not be put in place. Every refusal
// leaves the installed bundle as it was.
class UpdateError : public ErrorBase<UpdateError> {
public:
    enum class Kind {
        insecureAddress = 1, // the feed or an archive is not served over https
        badFeed,             // the feed is not a list of versions
        tooLarge,            // the archive is larger than the feed declared
        truncated,           // the archive is shorter than declared, or its data ends early
        badSignature,        // the archive's signature does not match the public key
        unsafeArchive,       // an entry would land outside the bundle, or is a device or link out
        notABundle,          // the unpacked folder lacks the marker or the program
        notWritable,         // the folder around the installed bundle cannot take the new one
        notNewer,            // the update is not newer than the running build
        versionMismatch,     // the unpacked program names another version or build than the one signed
        doesNotStart,        // the unpacked program does not start on this system
        openToOthers,        // other users may write the folder around the bundle (and it has no sticky bit)
        inUse,               // another process is staging an update of the same bundle
    };

    explicit UpdateError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}

    QString typeName() const override { return QStringLiteral("QuorvantaKit.UpdateError"); }
    qint64 code() const override { return static_cast<qint64>(m_kind); }
    QString description() const override;
    void addLogFields(QVariantMap &fields) const override;

    Kind kind() const { return m_kind; }
    // What was refused (an entry's path, an address); never shown to the user.
    const QString &detail() const { return m_detail; }

    // "insecure_address", "bad_feed", "too_large", "truncated", "bad_signature",
    // "unsafe_archive", "not_a_bundle", "not_writable", "not_newer",
    // "version_mismatch", "does_not_start", "open_to_others", "in_use".
    static QString rawValue(Kind kind);

private:
    Kind m_kind;
    QString m_detail;
};
