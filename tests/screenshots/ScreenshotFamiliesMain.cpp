// Prints the name of every view family of the catalogue, one a line: the
// build makes one screenshot test per family from it, so that each test
// renders a short part of the catalogue.
#include "ViewCatalogue.h"

#include "Support/Log.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::markTestProgram();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    for (const auto &family : ViewCatalogue::families())
        out << family.name << Qt::endl;
    return 0;
}
