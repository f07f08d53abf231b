/*
 * Builds the two texts of a decoding failure: a translated sentence for the user, chosen by kind
 * alone, and a dotted path for the log.
 */
#include "Support/DecodingError.h"

#include <QCoreApplication>

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription, QString missingKey)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription)),
      m_missingKey(std::move(missingKey))
{
}

QString DecodingError::description() const
{
    if (m_kind == Kind::keyNotFound)
        return QCoreApplication::translate("DecodingError", "The data couldn’t be read because it is missing.");
    return QCoreApplication::translate("DecodingError", "The data couldn’t be read because it isn’t in the correct format.");
}

QString DecodingError::path() const
{
    QStringList all = m_codingPath;
    // An empty key is left out, since joining it would end the path with a bare dot.
    if (m_kind == Kind::keyNotFound && !m_missingKey.isEmpty())
        all << m_missingKey;
    return all.join(QLatin1Char('.'));
}
