#pragma once

#include "Presentation/KavriStar.h"

#include <QCoreApplication>
#include <QString>

#include <array>

// The AI mark: two overlapping stars, the rear one translucent when layered,
// drawn in the largest square that fits; and how the small-icon view uses it.
class KavriMarkContent {
    Q_DECLARE_TR_FUNCTIONS(KavriMark)
public:
    struct Layer {
        KavriStar star;
        qreal opacity = 1;
    };

    // Rear star first, then the front star over it.
    static std::array<Layer, 2> layers(bool layered, qreal curve = 0.3);
    // The largest square of `rect`, centred in it.
    static QRectF square(const QRectF &rect);

    // The icon name that draws the mark rather than a symbol (case-sensitive).
    static bool isMark(const QString &name);
    // At an icon size of 9 or more the rear star is translucent.
    static bool isLayered(qreal size);
    // The side of the square frame the mark takes at an icon size.
    static qreal frameSide(qreal size);

    static QString accessibleName();
};
