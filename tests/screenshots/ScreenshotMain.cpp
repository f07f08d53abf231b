// Renders every view of the catalogue, or of the families named, in both
// languages, both colour schemes and at 1× and 2× into
// <output>/<family>-<view>-<variant>.png, and one contact sheet per family
// into <output>/<family>-sheet.png.
// Usage: screenshots [--out DIR] [family ...]   (screenshots --help lists the families)
#include "ScreenshotRenderer.h"
#include "ViewCatalogue.h"

#include "Support/Keychain.h"
#include "Support/Log.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>
#include <optional>

#ifndef QV_SCREENSHOTS_DIR
#error QV_SCREENSHOTS_DIR names the default output folder
#endif

namespace {

// Shared by the help text and by each refusal in parse(), so the two can't drift apart.
const char usageLine[] = "Usage: screenshots [--out DIR] [family ...]";

struct Options {
    QString output = QStringLiteral(QV_SCREENSHOTS_DIR);
    QStringList families; // empty: every family
    bool help = false;
    // Set in the helper run that draws the pictures of one pixel ratio (see main()).
    std::optional<int> onlyScale;
};

// Names come in catalogue order. Both the help text and the check of arguments use this list, so a
// family added to the catalogue is listed and accepted without a change here.
QStringList familyNames()
{
    QStringList names;
    for (const auto &family : ViewCatalogue::families())
        names.append(family.name);
    return names;
}

void printHelp(FILE *to)
{
    std::fprintf(to, "%s\n", usageLine);
    std::fprintf(to,
                 "Renders the views of the named families (all when none is named) in English and Korean, light\n"
                 "and dark, at 1x and 2x, into DIR/<family>-<view>-<variant>.png, with a contact sheet per\n"
                 "family in DIR/<family>-sheet.png, and prints each sheet's path.\n"
                 "  --out DIR, --out=DIR  the output folder (default %s)\n"
                 "  --only-scale=N        only the pictures at Nx, without sheets (the program draws its 2x\n"
                 "                        pictures by running itself so, on screens of that ratio)\n"
                 "  -h, --help            this text\n"
                 "Families: %s\n",
                 QV_SCREENSHOTS_DIR, qPrintable(familyNames().join(QLatin1Char(' '))));
}

// The options of the command line; absent, with the reason on stderr, when it is not understood.
std::optional<Options> parse(QStringList args)
{
    // Arguments are taken from the front one by one, and the first that isn't understood ends the
    // parsing. A repeated --out or --only-scale replaces the earlier value, and a family named
    // twice is kept once.
    Options options;
    const QStringList known = familyNames();
    const auto refuse = [](const QString &why) {
        std::fprintf(stderr, "screenshots: %s\n%s\n", qPrintable(why), usageLine);
        return std::nullopt;
    };
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Parsing goes on after this, so a bad argument later in the line is still refused
            // instead of the help being shown.
            options.help = true;
        } else if (arg == QLatin1String("--out") || arg.startsWith(QLatin1String("--out="))) {
            QString folder;
            if (arg == QLatin1String("--out")) {
                if (args.isEmpty())
                    return refuse(QStringLiteral("--out needs a folder"));
                folder = args.takeFirst();
            } else {
                // Skips the six characters of "--out=".
                folder = arg.mid(6);
            }
            // Catches an empty "--out=" and also "--out --help", where the next option would
            // otherwise be taken as the folder's name.
            if (folder.isEmpty() || folder.startsWith(QLatin1Char('-')))
                return refuse(QStringLiteral("--out needs a folder, not \"%1\"").arg(folder));
            options.output = folder;
        } else if (arg.startsWith(QLatin1String("--only-scale="))) {
            bool number = false;
            // The number follows the 13 characters of "--only-scale=". "2" is accepted; "2x",
            // "1.5", "0" and an empty value are refused.
            const int scale = arg.mid(13).toInt(&number);
            if (!number || scale < 1)
                return refuse(QStringLiteral("--only-scale needs a whole ratio, not \"%1\"").arg(arg.mid(13)));
            options.onlyScale = scale;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return refuse(QStringLiteral("unknown option %1").arg(arg));
        } else if (!known.contains(arg)) {
            return refuse(QStringLiteral("unknown family \"%1\" (screenshots --help lists them)").arg(arg));
        } else if (!options.families.contains(arg)) {
            options.families.append(arg);
        }
    }
    return options;
}

// Draws the pictures of `scale` in a run of this program whose screens have
// that pixel ratio, so that views drawing icons and pictures for their
// screen's ratio draw them as sharp as on such a screen. Its diagnostics go
// to this program's.
bool renderScaleApart(const Options &options, int scale)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt reads this variable when the application starts, so a running program can't switch its
    // ratio. It is set only in the helper's copy of the environment.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    // --only-scale also keeps the helper from starting helpers of its own, as main() looks for
    // other ratios only without it. With no family named, none is passed on, and the helper draws
    // them all too.
    QStringList arguments{QStringLiteral("--out"), options.output, QStringLiteral("--only-scale=%1").arg(scale)};
    arguments.append(options.families);
    helper.start(QCoreApplication::applicationFilePath(), arguments);
    // Waits without a time limit, since the length of a run depends on the families chosen. A
    // helper that didn't start, that crashed, or that ended with a code other than 0 counts as
    // failed.
    if (!helper.waitForFinished(-1) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        std::fprintf(stderr, "screenshots: the pictures at %dx could not all be drawn\n", scale);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform must be chosen before QApplication is constructed, which is when Qt loads it;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Keychain::disableForTests();
    Log::markTestProgram();
    QApplication app(argc, argv);

    // The first argument is the program's own path. A command line that isn't understood ends with
    // 2, failures while making folders or pictures with 1.
    const std::optional<Options> options = parse(app.arguments().mid(1));
    if (!options)
        return 2;
    if (options->help) {
        printHelp(stdout);
        return 0;
    }
    const QString &output = options->output;
    // Also succeeds when the folder already exists, so a second run writes into the same one.
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "screenshots: cannot make %s\n", qPrintable(output));
        return 1;
    }

    QTextStream out(stdout);
    int failures = 0;
    // This run draws the pictures of its own screens' ratio (1); the others
    // are drawn apart and read back for the contact sheets.
    const int ownScale = options->onlyScale.value_or(1);
    QList<int> otherScales;
    // With variants at 1x and 2x, a plain run collects just 2, once, however many variants share
    // it. In a helper run the list stays empty.
    if (!options->onlyScale) {
        for (const auto &variant : ScreenshotRenderer::variants()) {
            const int scale = int(variant.scale);
            if (scale != ownScale && !otherScales.contains(scale))
                otherScales.append(scale);
        }
    }
    // The helpers must finish before the loop below, which reads their pictures from disk. A
    // failed one is counted, and the run still goes on to draw what it can.
    for (int scale : otherScales)
        if (!renderScaleApart(*options, scale))
            ++failures;
    for (const auto &family : ViewCatalogue::families()) {
        if (!options->families.isEmpty() && !options->families.contains(family.name))
            continue;
        QList<std::pair<QString, QList<std::pair<QString, QImage>>>> rows;
        for (const auto &view : family.views) {
            QList<std::pair<QString, QImage>> cells;
            for (const auto &variant : ScreenshotRenderer::variants()) {
                const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(output, family.name, view.name, variant.name());
                // A helper for 2x skips the 1x variants here, while the main run loads the 2x
                // files instead of drawing them.
                if (int(variant.scale) != ownScale) {
                    if (options->onlyScale)
                        continue;
                    QImage image(file);
                    if (image.isNull()) {
                        std::fprintf(stderr, "screenshots: could not read %s\n", qPrintable(file));
                        ++failures;
                    }
                    // The ratio is set by hand after loading, so that a 2x picture 720 pixels wide
                    // counts as 360 wide on the sheet. The cell is added even when the file
                    // couldn't be read, so each row keeps one cell per variant.
                    image.setDevicePixelRatio(variant.scale);
                    cells.append({variant.name(), image});
                    continue;
                }
                const QImage image = ScreenshotRenderer::render(view, variant);
                if (image.isNull() || !image.save(file)) {
                    std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(file));
                    ++failures;
                }
                cells.append({variant.name(), image});
            }
            rows.append({view.name, cells});
        }
        // A helper stops here: it has only part of the cells, and the main run makes the sheet
        // from all of them.
        if (options->onlyScale)
            continue;
        const QString sheet = QStringLiteral("%1/%2-sheet.png").arg(output, family.name);
        if (!ScreenshotRenderer::contactSheet(family.name, rows).save(sheet)) {
            std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(sheet));
            ++failures;
        }
        out << sheet << Qt::endl;
    }
    ViewCatalogue::setLanguage(ViewCatalogue::Language::english);
    // A helper's result reaches renderScaleApart() through this code, so one picture that fails
    // there makes the main run fail as well.
    return failures == 0 ? 0 : 1;
}
