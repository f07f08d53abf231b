/*
 * Keeps the language override in the application's INI settings file, resolves it to "ko" or "en",
 * and applies that as translator and default locale. The override is read from the file once and
 * then frozen, so storing a new choice changes the file but not the running interface. Bringing
 * the choice into effect takes a restart, which is done by a small shell script that outlives this
 * process, waits for it to end and then starts the executable again.
 */
#include "Support/AppLanguage.h"

#include "Support/AppInfo.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTranslator>

#include <mutex>

const QString AppLanguage::storageKey = QStringLiteral("AppleLanguages");

QString AppLanguage::rawValue(Value value)
{
    switch (value) {
    case system: return QStringLiteral("system");
    case english: return QStringLiteral("en");
    case korean: return QStringLiteral("ko");
    }
    return QStringLiteral("system");
}

// Inverts rawValue() by trying each entry of allCases(), so a new language has to be added to both
// to be recognised. The match is exact: "EN" gives no value.
std::optional<AppLanguage::Value> AppLanguage::fromRaw(const QString &raw)
{
    for (Value v : allCases())
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}

const QList<AppLanguage::Value> &AppLanguage::allCases()
{
    static const QList<Value> all = {system, english, korean};
    return all;
}

AppLanguage::Value AppLanguage::current()
{
    const auto path = AppInfo::settingsFilePath();
    if (!path)
        return system;
    QSettings settings(*path, QSettings::IniFormat);
    const QVariant stored = settings.value(storageKey);
    if (!stored.isValid())
        return system;
    // A list of texts; a single text is how QSettings reads back a one-item list.
    QStringList list;
    if (stored.typeId() == QMetaType::QStringList)
        list = stored.toStringList();
    else if (stored.typeId() == QMetaType::QString)
        list = QStringList{stored.toString()};
    else if (stored.typeId() == QMetaType::QVariantList) {
        // One item that is not text makes the whole list count as no override, even if the items
        // before it were usable.
        for (const QVariant &item : stored.toList()) {
            if (item.typeId() != QMetaType::QString)
                return system;
            list << item.toString();
        }
    } else
        return system;
    if (list.isEmpty())
        return system;
    // Only the first entry counts, and only its first two characters: "en-GB" gives english, while
    // "fr" followed by "ko" gives system.
    const QString prefix = list.first().left(2);
    if (prefix == QLatin1String("en"))
        return english;
    if (prefix == QLatin1String("ko"))
        return korean;
    return system;
}

AppLanguage::Value AppLanguage::atLaunch()
{
    // The first call fixes the value. A set() made before that call is seen here, one made after
    // it is not, so this must be read at launch, before the user can choose.
    static const Value value = current();
    return value;
}

void AppLanguage::set(Value value)
{
    const auto path = AppInfo::settingsFilePath();
    if (!path)
        return;
    QSettings settings(*path, QSettings::IniFormat);
    switch (value) {
    // Following the system is stored as the absence of the key, which current() reads back as
    // system.
    case system: settings.remove(storageKey); break;
    case english: settings.setValue(storageKey, QStringList{QStringLiteral("en")}); break;
    case korean: settings.setValue(storageKey, QStringList{QStringLiteral("ko")}); break;
    }
    // Writes the change out now, so that a new process finds it in the file.
    settings.sync();
}

QString AppLanguage::preferredLocalization()
{
    switch (atLaunch()) {
    case english: return QStringLiteral("en");
    case korean: return QStringLiteral("ko");
    case system: break;
    }
    // The system's languages come in order of preference and the first Korean or English one wins:
    // French, Korean, English gives "ko". With neither in the list the result is English.
    for (const QString &name : QLocale::system().uiLanguages()) {
        const QString prefix = name.left(2);
        if (prefix == QLatin1String("ko"))
            return QStringLiteral("ko");
        if (prefix == QLatin1String("en"))
            return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

void AppLanguage::installTranslator(QCoreApplication &app)
{
    if (preferredLocalization() != QLatin1String("ko"))
        return;
    // The application is the parent and so owns the translator, since installing it does not
    // transfer ownership. One that fails to load is deleted at once instead of staying until exit.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/i18n/quorvanta_ko.qm")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QLocale AppLanguage::interfaceLocale(const QString &language, const QLocale &system)
{
    const QLocale::Language wanted = language == QLatin1String("ko") ? QLocale::Korean : QLocale::English;
    // Returns the system locale itself rather than one rebuilt from language and region, which
    // keeps the user's own format settings.
    if (system.language() == wanted)
        return system;
    // A region the language has no data for gives the language's own.
    const QLocale regional(wanted, system.territory());
    return regional.language() == wanted ? regional : QLocale(wanted);
}

void AppLanguage::useInterfaceLocale(const QString &language)
{
    QLocale::setDefault(interfaceLocale(language));
}

void AppLanguage::applyAtLaunch(QCoreApplication &app)
{
    // Both steps rest on the same frozen override, so the translation and the formats agree.
    installTranslator(app);
    useInterfaceLocale(preferredLocalization());
}

// Builds a shell loop of up to 600 rounds with a 0.1 second pause, about 60 seconds, after which
// the application is started even if the old process is still there. The state is found by cutting
// everything up to the last ") ": "12 (a) b) Z 1" leaves "Z 1", which matches Z* and ends the
// wait. The final exec replaces the shell, so none stays behind as the parent.
QStringList AppLanguage::relaunchCommand(const QString &executablePath, qint64 pid)
{
    // The old process is gone when its /proc entry is, or when it is a zombie
    // (state Z, after the last ')' of the line: the name may hold any
    // character) whose parent has not collected it yet.
    static const QString script = QStringLiteral(
        "i=0; while [ \"$i\" -lt 600 ]; do "
        "{ read -r s < \"/proc/$1/stat\"; } 2>/dev/null || break; "
        "case \"${s##*) }\" in Z*) break;; esac; "
        "i=$((i + 1)); sleep 0.1; "
        "done; exec \"$0\"");
    // After -c and the script, sh takes the next argument as $0 and the one after as $1, so the
    // path must come before the pid.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, executablePath, QString::number(pid)};
}

AppLanguage::RelaunchSteps AppLanguage::RelaunchSteps::system()
{
    RelaunchSteps steps;
    steps.saveSettings = [] { UserDefaults::shared().sync(); };
    steps.start = [](const QString &program, const QStringList &arguments) {
        // Detached, because the waiting shell has to survive the end of this process.
        QProcess::startDetached(program, arguments); // a failure to start is ignored
    };
    steps.quit = [] { QCoreApplication::quit(); };
    return steps;
}

void AppLanguage::relaunch()
{
    relaunch(RelaunchSteps::system(), QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
}

// Starting comes before quitting because nothing runs here afterwards; the script's wait keeps the
// two instances apart. A step left empty is skipped, so a caller can supply only some of them.
void AppLanguage::relaunch(const RelaunchSteps &steps, const QString &executablePath, qint64 pid)
{
    // A choice made a moment ago may still wait for the event loop to save it.
    if (steps.saveSettings)
        steps.saveSettings();
    const QStringList command = relaunchCommand(executablePath, pid);
    // The first of the five items is the program, /bin/sh, and the other four are its arguments.
    if (steps.start)
        steps.start(command.first(), command.mid(1));
    if (steps.quit)
        steps.quit();
}
