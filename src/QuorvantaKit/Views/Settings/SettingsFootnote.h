#pragma once

#include <QString>

class ThemedLabel;
class QWidget;

// The grey explanatory text under a settings section: 11 points, secondary
// colour, wrapping onto as many lines as it needs.
namespace SettingsFootnote {

ThemedLabel *make(const QString &text, QWidget *parent = nullptr);

} // namespace SettingsFootnote
