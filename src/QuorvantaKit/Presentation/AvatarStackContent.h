#pragma once

#include "Models/Attendee.h"
#include "Presentation/Theme.h"

#include <QColor>
#include <QString>

#include <array>

// The colour and letter of an attendee's avatar, and the stack's geometry.
namespace AvatarStackContent {

// The eight avatar colours, in the order the colour index refers to.
const std::array<Theme::Color, 8> &palette();
// djb2 over the key's Unicode scalars (h = 5381, h = h × 33 + scalar, modulo
// 2^32), modulo the palette's size. Case-sensitive: callers lower-case e-mails.
int paletteIndex(const QString &key);
Theme::Color colorName(const QString &key);
// The palette colour of a key in the current colour scheme.
QColor color(const QString &key);
// The first grapheme of the trimmed name, else of the e-mail, upper-cased;
// "?" when both are empty.
QString initial(const Attendee &attendee);

// The face border: 1.5 wide above a diameter of 18, 1 otherwise.
qreal borderWidth(qreal diameter);
// The distance between neighbouring faces: they overlap by 0.3 of a face.
qreal spacing(qreal diameter);

} // namespace AvatarStackContent
