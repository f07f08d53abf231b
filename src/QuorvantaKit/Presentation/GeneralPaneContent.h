#pragma once

#include "Support/AppLanguage.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The texts and choices of the settings window's General tab.
class GeneralPaneContent {
    Q_DECLARE_TR_FUNCTIONS(GeneralPane)
public:
    struct LanguageOption {
        AppLanguage::Value value;
        QString title;
    };
    // "System" (localised), then "English" and "한국어", which read the same in every language.
    static QList<LanguageOption> languageOptions();
    // The restart row shows while the chosen language differs from the one the process started with.
    static bool needsRestart(AppLanguage::Value chosen, AppLanguage::Value atLaunch);
    // The footer under the quit button; the shortcut in the desktop's spelling.
    static QString quitFooter();
};
