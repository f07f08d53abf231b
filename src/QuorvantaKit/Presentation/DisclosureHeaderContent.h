#pragma once

#include <QCoreApplication>
#include <QString>

// What the header of a collapsible section shows for its state. The header
// never changes `expanded` itself: a click only asks the caller to toggle.
class DisclosureHeaderContent {
    Q_DECLARE_TR_FUNCTIONS(DisclosureHeader)
public:
    static QString tooltip(bool expanded);
    // The chevron's turn, clockwise: a quarter turn (pointing down) when open.
    static qreal chevronDegrees(bool expanded);
    // The opacity of the primary colour behind the row.
    static qreal backgroundOpacity(bool hovering);
    static QString countText(qint64 count);
};
