#pragma once

#include <QString>

// The text of a clipboard that offers only HTML, as the note editor takes it:
// the characters the HTML shows, without its styles. Nothing the HTML names is
// loaded: no style sheet it imports (@import, <link>, url(...)), no image (a
// path in a pasted page may be a device or a pipe that never ends), and no
// stand-in character for an image or any other object reaches the text.
namespace PastedHtml {

QString text(const QString &html);

} // namespace PastedHtml
