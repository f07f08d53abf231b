#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCoreApplication;

// The interface-language override: follow the system, English or Korean.
// A choice takes effect at the next launch.
class AppLanguage {
public:
    enum Value { system, english, korean };

    static QString rawValue(Value value);
    static std::optional<Value> fromRaw(const QString &raw);
    static const QList<Value> &allCases();

    // The stored override, read afresh.
    static Value current();
    // `current` as first read (at launch); fixed for the life of the process.
    static Value atLaunch();
    // Stores a choice for the next launch.
    static void set(Value value);

    // "ko" or "en": the language the interface runs in, after the override.
    static QString preferredLocalization();
    // Loads the Korean translation when the interface runs in Korean. Call once at launch.
    static void installTranslator(QCoreApplication &app);

    // The locale dates, times and numbers are written in: the interface
    // language `language` ("en" or "ko") with the region of `system` ("2 Mar"
    // and 14:30 for English in Britain or Germany), or the language's own
    // region where it has none there. A system without a language (C, POSIX)
    // gives American English, never the C locale with its seconds in every time.
    static QLocale interfaceLocale(const QString &language, const QLocale &system = QLocale::system());
    // Makes interfaceLocale(language) the process's default locale, so that
    // every date and time follows the interface's language.
    static void useInterfaceLocale(const QString &language);
    // At launch: the translation and the locale of preferredLocalization().
    static void applyAtLaunch(QCoreApplication &app);

    // The program and arguments that start the application again once the
    // process `pid` has ended (or after a minute at most): the new instance
    // would otherwise hand over to the old one while it quits, or read its
    // settings before the old one has written them. The executable path and
    // the pid are passed as arguments to the script, never placed inside it.
    static QStringList relaunchCommand(const QString &executablePath, qint64 pid);

    // What a restart does, in this order: the settings not yet written reach
    // the file (the new instance reads its language from there), the new
    // instance is started, and this one quits.
    struct RelaunchSteps {
        std::function<void()> saveSettings;
        std::function<void(const QString &program, const QStringList &arguments)> start;
        std::function<void()> quit;
        // The application's own: its shared settings, a detached process, a normal quit.
        static RelaunchSteps system();
    };
    // Starts a new instance that waits for this one to end, then quits this one normally.
    static void relaunch();
    static void relaunch(const RelaunchSteps &steps, const QString &executablePath, qint64 pid);

    // The settings key that holds the override, as a list of one language code.
    static const QString storageKey;
};
