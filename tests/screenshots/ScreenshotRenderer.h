#pragma once

#include "ViewCatalogue.h"

#include "Presentation/Theme.h"

#include <QImage>
#include <QWidget>

// Renders catalogue views the way a window shows them: on the window
// background with a margin, laid out at the view's given width.
namespace ScreenshotRenderer {

struct Variant {
    ViewCatalogue::Language language;
    Theme::Scheme scheme;
    qreal scale;
    QString name() const; // e.g. "en-light-1x"
};

// The combinations every view is rendered in.
QList<Variant> variants();

// A stage holding the view, laid out and ready to render (not shown).
// Language and scheme must be set before the view is made.
QWidget *stage(const ViewCatalogue::View &view);
// Sets language and scheme, makes the view on its stage and renders it.
QImage render(const ViewCatalogue::View &view, const Variant &variant);
// One picture of many: rows of labelled images.
QImage contactSheet(const QString &title, const QList<std::pair<QString, QList<std::pair<QString, QImage>>>> &rows);

// The margin around a view on its stage, in logical pixels.
constexpr int margin = 12;

} // namespace ScreenshotRenderer
