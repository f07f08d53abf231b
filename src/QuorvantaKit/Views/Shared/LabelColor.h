#pragma once

#include <QColor>

class QLabel;

// Colours a label's text with a style sheet, which keeps the colour whatever
// palette the label inherits from where it is placed.
void setLabelColor(QLabel *label, const QColor &color);
