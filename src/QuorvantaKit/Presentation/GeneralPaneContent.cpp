/*
 * Supplies the language choices, the restart check and the quit note of a settings tab; it neither
 * stores nor applies a choice.
 */
#include "Presentation/GeneralPaneContent.h"

QList<GeneralPaneContent::LanguageOption> GeneralPaneContent::languageOptions()
{
    return {
        {AppLanguage::system, tr("System")},
        {AppLanguage::english, QStringLiteral("English")},
        {AppLanguage::korean, QStringLiteral("한국어")},
    };
}

bool GeneralPaneContent::needsRestart(AppLanguage::Value chosen, AppLanguage::Value atLaunch)
{
    // Compared with the launch value, not the previous choice, so switching away and back needs no
    // restart.
    return chosen != atLaunch;
}

QString GeneralPaneContent::quitFooter()
{
    return tr("Alarms and the morning briefing stop until you open Quorvanta again. Shortcut: Ctrl+Q in the popup.");
}
