#pragma once

#include <QEasingCurve>

#include <optional>

// How the interface moves. Expanding a meeting, stepping days and opening a
// section use one spring (response 0.2 s, damping fraction 0.85), given here
// as a duration and an easing curve for Qt's animations. When the desktop
// asks for reduced motion there is no animation: the change happens at once,
// and looping animations rest.
namespace Motion {

struct Curve {
    int durationMs = 0;
    QEasingCurve easing;
};

// The spring: with damping 0.85 it overshoots by well under one percent and
// settles in about 0.2 s, so an ease-out of that length draws the same motion.
Curve spring();
// The spring, or none while motion is reduced (read at the moment of the change).
std::optional<Curve> springUnlessReduced();
// The short ease-out (0.2 s) of a row's content changing, or none while motion is reduced.
std::optional<Curve> easeOutUnlessReduced();
// Whether animations may run now.
bool animates();

} // namespace Motion
