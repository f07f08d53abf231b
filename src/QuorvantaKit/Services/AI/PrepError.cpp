#include "Services/AI/PrepError.h"

#include <QCoreApplication>

QString PrepError::notConfiguredText()
{
    return QCoreApplication::translate("PrepError", "The AI service isn’t configured for this copy of Quorvanta.");
}

QString PrepError::description() const
{
    return notConfiguredText();
}
