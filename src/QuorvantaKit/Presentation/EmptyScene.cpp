/*
 * Holds two tables of illustrated scenes, chooses one for a date and gives the poses that animate
 * it. The helpers at the top keep a table entry down to its symbols, tints, sizes, offsets,
 * motions and joke. A list from free() or finished() goes to pick() with a date and a shift; the
 * chosen scene's tints then become colours through resolved(), and pose() gives either end of a
 * layer's movement. The choice has no randomness: the same list, date and shift give the same
 * scene.
 */
#include "Presentation/EmptyScene.h"

namespace {
using C = Theme::Color;
using M = EmptyScene::Motion;

EmptyScene::Tint tint(C color, qreal opacity = 1.0)
{
    return {color, opacity};
}

EmptyScene::Layer layer(const char *symbol, QList<EmptyScene::Tint> colors, qreal size, QPointF offset, M motion)
{
    // The symbol names in the tables are plain ASCII, so reading them as Latin-1 changes nothing.
    return {QString::fromLatin1(symbol), std::move(colors), size, offset, motion};
}

EmptyScene scene(EmptyScene::Layer main, std::optional<EmptyScene::Layer> accent, QString quip)
{
    return {std::move(main), std::move(accent), std::move(quip)};
}

// Names no theme colour, so resolved() falls back to Qt::white whatever the theme holds.
const EmptyScene::Tint white{std::nullopt, 1.0};
} // namespace

QColor EmptyScene::Tint::resolved() const
{
    // Looked up on each call: the static scene lists store the names of theme colours, not
    // finished colours.
    QColor base = color ? Theme::shared().color(*color) : QColor(Qt::white);
    // The tint's opacity multiplies the colour's own alpha instead of replacing it, so a
    // translucent theme colour stays translucent: alpha 0.5 with opacity 0.7 gives 0.35.
    base.setAlphaF(float(base.alphaF() * opacity));
    return base;
}

const QList<EmptyScene> &EmptyScene::free()
{
    // Order matters: pickIndex() works by position and length, so adding, removing or moving an
    // entry changes which scene a date gets.
    static const QList<EmptyScene> scenes = {
        scene(layer("beach.umbrella.fill", {tint(C::orange), tint(C::secondaryLabel)}, 40, {}, M::sway),
              layer("sun.max.fill", {tint(C::yellow)}, 18, {30, -24}, M::spin), tr("Your calendar went to the beach.")),
        scene(layer("cat.fill", {tint(C::brown), tint(C::pink)}, 38, {}, M::bob),
              layer("zzz", {tint(C::secondaryLabel)}, 15, {28, -24}, M::rise), tr("Even the calendar is napping.")),
        scene(layer("paperplane.fill", {tint(C::blue)}, 34, {}, M::glide),
              layer("cloud.fill", {tint(C::secondaryLabel, 0.35)}, 22, {-30, 14}, M::bob),
              tr("Clear skies. Nothing on the radar.")),
        scene(layer("cup.and.saucer.fill", {tint(C::brown)}, 38, {}, M::pulse),
              layer("wind", {tint(C::secondaryLabel)}, 16, {2, -28}, M::rise), tr("Coffee first. Meetings never.")),
        scene(layer("sailboat.fill", {tint(C::teal), tint(C::blue)}, 38, {}, M::rock),
              layer("bird.fill", {tint(C::secondaryLabel)}, 12, {-34, -26}, M::glide), tr("Smooth sailing ahead.")),
        scene(layer("figure.yoga", {tint(C::teal)}, 38, {}, M::bob),
              layer("sparkles", {tint(C::yellow)}, 16, {28, -22}, M::pulse),
              tr("Stretch it out. Your schedule already did.")),
        scene(layer("gamecontroller.fill", {tint(C::purple)}, 36, {}, M::bob),
              layer("star.fill", {tint(C::yellow)}, 14, {30, -20}, M::spin), tr("Free time unlocked.")),
        scene(layer("leaf.fill", {tint(C::green)}, 36, {}, M::sway),
              layer("drop.fill", {tint(C::blue, 0.7)}, 13, {-24, -20}, M::rise), tr("Plenty of room to grow a big idea.")),
        scene(layer("fish.fill", {tint(C::orange)}, 34, {}, M::glide),
              layer("water.waves", {tint(C::blue, 0.55)}, 22, {0, 30}, M::sway),
              tr("Gone fishing. The meetings got away.")),
        scene(layer("tortoise.fill", {tint(C::green)}, 36, {}, M::glide),
              layer("leaf.fill", {tint(C::green, 0.6)}, 12, {30, -18}, M::sway),
              tr("No rush today. Nobody's waiting on you.")),
        scene(layer("dog.fill", {tint(C::orange), tint(C::brown)}, 36, {}, M::bob),
              layer("tennisball.fill", {tint(C::yellow), white}, 14, {32, -20}, M::rise), tr("Go fetch some free time.")),
    };
    return scenes;
}

const QList<EmptyScene> &EmptyScene::finished()
{
    // The moon scene has no accent, so code that draws a scene must test the optional before it
    // reads the small layer.
    static const QList<EmptyScene> scenes = {
        scene(layer("party.popper.fill", {tint(C::orange), tint(C::pink)}, 38, {}, M::rock),
              layer("sparkles", {tint(C::yellow)}, 16, {28, -22}, M::pulse), tr("That's a wrap. Every meeting done.")),
        scene(layer("trophy.fill", {tint(C::yellow)}, 38, {}, M::bob),
              layer("star.fill", {tint(C::orange)}, 14, {28, -22}, M::spin), tr("Meeting marathon: complete.")),
        scene(layer("moon.stars.fill", {tint(C::indigo), tint(C::yellow)}, 38, {}, M::sway), std::nullopt,
              tr("Clock out. The meetings already did.")),
        scene(layer("hands.clap.fill", {tint(C::orange)}, 36, {}, M::pulse),
              layer("sparkles", {tint(C::yellow)}, 15, {26, -22}, M::pulse), tr("Nice work today.")),
    };
    return scenes;
}

qsizetype EmptyScene::pickIndex(qsizetype count, const QDate &day, qint64 shift)
{
    // Keeps the modulo below from dividing by zero. The 0 returned here is not a usable position
    // in an empty list.
    if (count <= 0)
        return 0;
    // The day's ordinal within the common era: 1 January of year 1 is day 1.
    static const qint64 eraStart = QDate(1, 1, 1).toJulianDay();
    // 1 January of year 1 gives 1 and the next day 2. An invalid date counts as 0, which leaves
    // the choice to the shift alone.
    const qint64 n = day.isValid() ? day.toJulianDay() - eraStart + 1 : 0;
    const qint64 sum = n + shift;
    // The C++ remainder takes the sign of the left operand, so count is added and the result
    // reduced again to land in 0 to count - 1. With 11 scenes a sum of -1 gives -1, then 10, the
    // last scene; a sum of 12 gives 1.
    const qint64 index = ((sum % count) + count) % count;
    return qsizetype(index);
}

// The result refers to an element of `scenes`, so that list must outlive it; the static lists
// above do.
const EmptyScene &EmptyScene::pick(const QList<EmptyScene> &scenes, const QDate &day, qint64 shift)
{
    Q_ASSERT(!scenes.isEmpty());
    return scenes.at(pickIndex(scenes.size(), day, shift));
}

// The braces fill Pose's fields in their declared order and leave the rest at their defaults, so
// reordering those fields would change the poses.
EmptyScene::Pose EmptyScene::pose(Motion motion, bool phase)
{
    switch (motion) {
    case Motion::bob:
        return {phase ? QPointF(0, -4) : QPointF(0, 2)};
    case Motion::rock:
        // The final true turns the layer about its bottom centre, so it tilts as if standing on
        // its base; sway does the same with a smaller angle.
        return {{}, phase ? -7.0 : 7.0, true};
    case Motion::glide:
        return {phase ? QPointF(5, -3) : QPointF(-5, 3)};
    case Motion::sway:
        return {{}, phase ? -5.0 : 5.0, true};
    case Motion::pulse:
        // Size and opacity change together: phase false is a little smaller and paler than
        // nominal, phase true a little larger and fully opaque.
        return {{}, 0, false, phase ? 1.08 : 0.94, phase ? 1.0 : 0.8};
    case Motion::spin:
        return {{}, phase ? 20.0 : -20.0, false};
    case Motion::rise:
        // Negative y is up, so the layer climbs 8 units, from 2 to -6, while it fades to 0.3.
        return {phase ? QPointF(0, -6) : QPointF(0, 2), 0, false, 1, phase ? 0.3 : 1.0};
    }
    return {};
}
