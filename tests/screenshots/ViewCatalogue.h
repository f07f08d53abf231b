#pragma once

// Every view of the application with fixture data, in the states a reviewer
// wants to see: the screenshot program renders each in both languages, both
// colour schemes and at 1× and 2×; the widget tests walk the same views for
// accessible names, clipped text and exact pixels.
//
// To add a view family: write a function that calls `add` once per view
// state (a name and a function that makes the widget) in a *Fixtures.cpp
// file of this folder, and list it in ViewCatalogue::families().

#include <QApplication>
#include <QEnterEvent>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ViewCatalogue {

enum class Language { english, korean };

struct View {
    QString name;
    std::function<QWidget *()> make;
    // The width the view is given (as its parent would); its size hint when absent.
    std::optional<int> width;
};

struct Family {
    QString name;
    QList<View> views;
};

const QList<Family> &families();

// The fixture text for the current language: callers of the views pass text
// already localised.
QString text(const char *english, const char *korean);

// Switches the interface language (translator and locale) for views made next.
void setLanguage(Language language);
Language language();
QString languageCode(Language language);

// Outside text of the fixtures: names, titles, subjects, locations, model
// text, server errors, workspace names. Normally the text itself; while a
// hostile image is set, the text behind markup that names that image, asks
// for bold text and opens a table, so that a test can walk every view and
// find any place that shows outside text as rich text (the fixture text of
// `text` is treated the same).
QString outside(const QString &text);
// The file the hostile markup's image points at; empty ends the hostile mode.
void setHostileImage(const QString &path);
QString hostileImage();

// Shows a widget as if the pointer rested on it.
template <typename W>
W *hovered(W *widget)
{
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
    return widget;
}

} // namespace ViewCatalogue
