// Renders every view of the catalogue in both languages, both colour schemes
// and at 1× and 2× into <output>/<family>-<view>-<variant>.png, and one
// contact sheet per family into <output>/<family>-sheet.png.
// Usage: screenshots [output folder] [family ...]
#include "ScreenshotRenderer.h"
#include "ViewCatalogue.h"

#include "Support/Log.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

#ifndef QV_SCREENSHOTS_DIR
#error QV_SCREENSHOTS_DIR names the default output folder
#endif

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANTA_SCREENSHOTS", "1");
    Log::markTestProgram();
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    const QString output = args.isEmpty() ? QStringLiteral(QV_SCREENSHOTS_DIR) : args.takeFirst();
    const QStringList only = args;
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(output));
        return 1;
    }

    QTextStream out(stdout);
    int failures = 0;
    for (const auto &family : ViewCatalogue::families()) {
        if (!only.isEmpty() && !only.contains(family.name))
            continue;
        QList<std::pair<QString, QList<std::pair<QString, QImage>>>> rows;
        for (const auto &view : family.views) {
            QList<std::pair<QString, QImage>> cells;
            for (const auto &variant : ScreenshotRenderer::variants()) {
                const QImage image = ScreenshotRenderer::render(view, variant);
                const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(output, family.name, view.name, variant.name());
                if (image.isNull() || !image.save(file)) {
                    std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(file));
                    ++failures;
                }
                cells.append({variant.name(), image});
            }
            rows.append({view.name, cells});
        }
        const QString sheet = QStringLiteral("%1/%2-sheet.png").arg(output, family.name);
        if (!ScreenshotRenderer::contactSheet(family.name, rows).save(sheet)) {
            std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(sheet));
            ++failures;
        }
        out << sheet << Qt::endl;
    }
    ViewCatalogue::setLanguage(ViewCatalogue::Language::english);
    return failures == 0 ? 0 : 1;
}
