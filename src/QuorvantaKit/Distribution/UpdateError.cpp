/*
 * Turns a refusal's kind into two separate outputs: a translated sentence for the user and
 * untranslated fields for the log. The sentences are coarser than the kinds, since several kinds
 * share one text, while the log keeps the exact kind. The detail goes to the log alone, so no
 * sentence shows text taken from a download.
 */
#include "Distribution/UpdateError.h"

#include "Support/Log.h"

#include <QCoreApplication>

QString UpdateError::description() const
{
    // Kinds that share a sentence can only be told apart by kind() or the log: tooLarge and
    // truncated, for instance, both read as an incomplete or damaged download.
    switch (m_kind) {
    case Kind::insecureAddress:
        return QCoreApplication::translate("UpdateError", "The update address is not secure.");
    case Kind::badFeed:
        return QCoreApplication::translate("UpdateError", "The list of updates could not be read.");
    case Kind::tooLarge:
    case Kind::truncated:
        return QCoreApplication::translate("UpdateError", "The update download is incomplete or damaged.");
    case Kind::badSignature:
        return QCoreApplication::translate("UpdateError", "The update is not signed by Quorvanta.");
    case Kind::unsafeArchive:
    case Kind::notABundle:
    case Kind::notNewer:
    case Kind::versionMismatch:
        return QCoreApplication::translate("UpdateError", "The update package is not valid.");
    case Kind::notWritable:
        return QCoreApplication::translate("UpdateError", "Quorvanta cannot write to the folder it is installed in.");
    case Kind::doesNotStart:
        return QCoreApplication::translate("UpdateError", "The new version does not start on this computer.");
    case Kind::openToOthers:
        return QCoreApplication::translate("UpdateError",
                                           "Other users can change the folder Quorvanta is installed in, so it is not updated there.");
    case Kind::inUse:
        return QCoreApplication::translate("UpdateError", "Another copy of Quorvanta is already updating it.");
    }
    // Reached only by a value outside the enumerators, which gives an empty text. With no default
    // case, a compiler that checks switches can point out a kind added without a sentence.
    return {};
}

void UpdateError::addLogFields(QVariantMap &fields) const
{
    // Both keys replace a value already in the map under the same name. The detail is cut to its
    // first 200 characters, which bounds the log entry however long the name is.
    fields.insert(QStringLiteral("update.refused"), rawValue(m_kind));
    // An entry name or address from the download; scrubbed like every log value.
    if (!m_detail.isEmpty())
        fields.insert(QStringLiteral("update.detail"), Log::scrub(m_detail.left(200)));
}

QString UpdateError::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::insecureAddress:
        return QStringLiteral("insecure_address");
    case Kind::badFeed:
        return QStringLiteral("bad_feed");
    case Kind::tooLarge:
        return QStringLiteral("too_large");
    case Kind::truncated:
        return QStringLiteral("truncated");
    case Kind::badSignature:
        return QStringLiteral("bad_signature");
    case Kind::unsafeArchive:
        return QStringLiteral("unsafe_archive");
    case Kind::notABundle:
        return QStringLiteral("not_a_bundle");
    case Kind::notWritable:
        return QStringLiteral("not_writable");
    case Kind::notNewer:
        return QStringLiteral("not_newer");
    case Kind::versionMismatch:
        return QStringLiteral("version_mismatch");
    case Kind::doesNotStart:
        return QStringLiteral("does_not_start");
    case Kind::openToOthers:
        return QStringLiteral("open_to_others");
    case Kind::inUse:
        return QStringLiteral("in_use");
    }
    return {};
}
