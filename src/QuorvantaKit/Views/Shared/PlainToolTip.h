#pragma once

#include <QString>

// Tooltips and message texts that carry outside text (names, titles, subjects,
// locations, model output, server errors). Qt shows such a text as rich text
// whenever it looks like markup (Qt::mightBeRichText), and rich text loads
// every image it names from disk on the main thread, lays out any table and
// takes any style. The text comes back in a form Qt shows as exactly its
// characters: unchanged when Qt would show it as plain text anyway, otherwise
// escaped, with its line breaks kept.
namespace PlainToolTip {

QString from(const QString &text);

} // namespace PlainToolTip
