#pragma once

#include <QColor>

// The semantic colours, named by meaning, in the current colour scheme.
// success and live are the same green, warning and highlight the same
// orange; views name them by what they mean.
namespace Tone {
QColor error();
QColor warning();
QColor success();
QColor live();
QColor highlight();
} // namespace Tone
