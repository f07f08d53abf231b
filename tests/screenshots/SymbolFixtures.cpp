// Every registered symbol, drawn as the views draw it: a sheet to check that
// each one reads well and none is missing.
#include "ViewCatalogue.h"

#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/SymbolIcons.h"

#include <QGridLayout>
#include <QLabel>

// Adds one view that pairs each symbol with its name in a grid.
void addSymbols(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family symbols{QStringLiteral("symbols"), {}};
    symbols.views = {
        {QStringLiteral("all"),
         [] {
             auto *grid = new QWidget;
             auto *layout = new QGridLayout(grid);
             layout->setContentsMargins(0, 0, 0, 0);
             layout->setHorizontalSpacing(6);
             layout->setVerticalSpacing(4);
             // The names come from the registry itself, so a newly registered symbol appears here
             // without an edit.
             const QStringList names = SymbolIcons::symbols();
             // Counts pairs, not grid columns: each pair takes two, so the grid is eight wide.
             const int columns = 4;
             for (int i = 0; i < names.size(); ++i) {
                 auto *glyph = new Glyph(names[i], 14);
                 glyph->setColor(Theme::shared().color(Theme::Color::label));
                 auto *label = new QLabel(names[i]);
                 QFont font = Theme::font(10);
                 label->setFont(font);
                 // The palette is copied, changed in one role and set back, so the label's other
                 // colours stay as they were.
                 QPalette palette = label->palette();
                 palette.setColor(QPalette::WindowText, Theme::shared().color(Theme::Color::secondaryLabel));
                 label->setPalette(palette);
                 // For i = 5 the row is 5 / 4 = 1 and the glyph goes in column (5 % 4) * 2 = 2,
                 // with its name in column 3.
                 layout->addWidget(glyph, i / columns, (i % columns) * 2);
                 layout->addWidget(label, i / columns, (i % columns) * 2 + 1);
             }
             return grid;
         }},
    };
    families.append(symbols);
}
