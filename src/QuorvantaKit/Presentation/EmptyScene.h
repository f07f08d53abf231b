#pragma once

#include "Presentation/Theme.h"

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// The little picture of a day without meetings: a large symbol, maybe a small
// second one beside it, and a one-line joke. Two fixed lists (a free day, a
// day whose meetings are over); the day picks the scene, each click steps on.
struct EmptyScene {
    Q_DECLARE_TR_FUNCTIONS(EmptyScene)
public:
    enum class Motion { bob, rock, glide, sway, pulse, spin, rise };

    // A colour of the theme at an opacity; white where no theme colour is named.
    struct Tint {
        std::optional<Theme::Color> color;
        qreal opacity = 1.0;

        bool operator==(const Tint &) const = default;
        QColor resolved() const;
    };

    struct Layer {
        QString symbol;
        // One colour, or two: the symbol in the first, its details in the second.
        QList<Tint> colors;
        qreal size = 0;
        QPointF offset; // from the centre, x right, y down
        Motion motion = Motion::bob;

        bool operator==(const Layer &) const = default;
    };

    // One pose of a layer's motion: a move, a turn (degrees, clockwise, about
    // the bottom centre for rock and sway, else the centre), a scale and an opacity.
    struct Pose {
        QPointF offset;
        qreal degrees = 0;
        bool aboutBottom = false;
        qreal scale = 1;
        qreal opacity = 1;

        bool operator==(const Pose &) const = default;
    };

    Layer main;
    std::optional<Layer> accent;
    QString quip;

    bool operator==(const EmptyScene &) const = default;

    // The eleven free-day scenes and the four finished-day scenes, made on
    // first use in the interface language of that moment.
    static const QList<EmptyScene> &free();
    static const QList<EmptyScene> &finished();

    // The scene of a day: (the day's number since the start of the era +
    // shift) modulo the list's length, wrapping negative sums from the end.
    // The list must not be empty.
    static const EmptyScene &pick(const QList<EmptyScene> &scenes, const QDate &day, qint64 shift);
    static qsizetype pickIndex(qsizetype count, const QDate &day, qint64 shift);

    // The pose of a motion in one of its two phases; under reduced motion a
    // layer rests in phase false.
    static Pose pose(Motion motion, bool phase);
};
