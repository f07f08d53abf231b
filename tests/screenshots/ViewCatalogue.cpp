/*
 * Collects the view families from the add functions into one list and holds the two settings their
 * fixtures share: the interface language and the hostile image path. The list is built once, on
 * first use, while the views are created later by the functions it stores. Text fetched inside
 * such a function follows the settings of that moment, so set the language and the image path
 * before building a view.
 */
#include "ViewCatalogue.h"

#include "Support/AppLanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// Declared here by hand, so each signature must match its definition or the program won't link. A
// new family needs a declaration here and a call in families().
void addSharedPieces(QList<ViewCatalogue::Family> &families);
void addSymbols(QList<ViewCatalogue::Family> &families);
void addTheme(QList<ViewCatalogue::Family> &families);
void addNoteEditing(QList<ViewCatalogue::Family> &families);
void addAlertPanels(QList<ViewCatalogue::Family> &families);
void addShare(QList<ViewCatalogue::Family> &families);
void addSettings(QList<ViewCatalogue::Family> &families);
void addSettingsPanes(QList<ViewCatalogue::Family> &families);
void addMeetingViews(QList<ViewCatalogue::Family> &families);
void addRating(QList<ViewCatalogue::Family> &families);
void addPrepCard(QList<ViewCatalogue::Family> &families);
void addDayAgenda(QList<ViewCatalogue::Family> &families);
void addSearch(QList<ViewCatalogue::Family> &families);
void addMoveBanner(QList<ViewCatalogue::Family> &families);
void addPopoverRoot(QList<ViewCatalogue::Family> &families);
void addFeedback(QList<ViewCatalogue::Family> &families);
void addPopoverAgenda(QList<ViewCatalogue::Family> &families);
void addUpdateCheck(QList<ViewCatalogue::Family> &families);

namespace ViewCatalogue {

namespace {
Language current = Language::english;
QString hostileImagePath;
} // namespace

const QList<Family> &families()
{
    // The local static runs the add functions once, and their order is the order of the families.
    // Later calls return the same list, so the reference stays valid.
    static const QList<Family> list = [] {
        QList<Family> all;
        addSharedPieces(all);
        addSymbols(all);
        addTheme(all);
        addNoteEditing(all);
        addAlertPanels(all);
        addShare(all);
        addSettings(all);
        addSettingsPanes(all);
        addMeetingViews(all);
        addRating(all);
        addPrepCard(all);
        addDayAgenda(all);
        addSearch(all);
        addMoveBanner(all);
        addPopoverRoot(all);
        addFeedback(all);
        addPopoverAgenda(all);
        addUpdateCheck(all);
        return all;
    }();
    return list;
}

QString text(const char *english, const char *korean)
{
    // Both strings are UTF-8. The result passes through outside(), so fixture text also carries
    // the markup when a hostile image is set.
    return outside(QString::fromUtf8(current == Language::korean ? korean : english));
}

QString outside(const QString &text)
{
    // An empty path switches the markup off and returns the text unchanged.
    if (hostileImagePath.isEmpty())
        return text;
    // The text is appended after arg() has run, so a "%1" inside it is left alone. A widget that
    // reads the string as rich text would show bold text and a table cell instead of plain tags.
    return QStringLiteral("<img src=\"%1\"><b>bold</b><table><tr><td>cell</td></tr></table>")
               .arg(hostileImagePath)
        + text;
}

void setHostileImage(const QString &path)
{
    hostileImagePath = path;
}

QString hostileImage()
{
    return hostileImagePath;
}

void setLanguage(Language language)
{
    // Kept between calls so that the previous translator can be removed and deleted before another
    // is installed.
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    current = language;
    if (language == Language::korean) {
        translator = new QTranslator;
        // If loading fails, the translator isn't installed, but text() still picks Korean because
        // the language is already set. The next call deletes the unused translator.
        if (translator->load(QStringLiteral(":/i18n/quorvanta_ko.qm")))
            QCoreApplication::installTranslator(translator);
    }
    // Dates and times as the app writes them for this interface language on
    // the system the harness runs on (LANG=en_US.UTF-8 with the Korean
    // interface: the Korean interface on an English system).
    AppLanguage::useInterfaceLocale(languageCode(language));
}

Language language()
{
    return current;
}

QString languageCode(Language language)
{
    return language == Language::korean ? QStringLiteral("ko") : QStringLiteral("en");
}

} // namespace ViewCatalogue
