#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// What the day strip shows: how many all-day chips and the count of the rest,
// and the brief button's tooltip and capsule.
class DayStripContent {
    Q_DECLARE_TR_FUNCTIONS(DayStrip)
public:
    // At most this many all-day events get a chip; the rest are counted.
    static constexpr qsizetype maxChips = 2;

    struct Chips {
        // Chips for the first `shown` events, in list order.
        qsizetype shown = 0;
        // "+N" for the events beyond the chips; absent when every event has a chip.
        std::optional<QString> more;
        bool operator==(const Chips &) const = default;
    };
    static Chips chips(qsizetype allDayCount);

    // The tooltip and accessible name of an all-day chip.
    static QString allDayTooltip();
    // The brief button's tooltip and accessible name.
    static QString briefHelp(bool expanded);
    // The opacity of the highlight capsule behind the sun: shown while the card
    // is open, fainter under the pointer, else none.
    static qreal briefCapsuleOpacity(bool expanded, bool hovering);
};
