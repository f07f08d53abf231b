/*
 * Makes a small wrapping label in the secondary colour, its size policy taken from wrappingPolicy
 * so that it suits text whose height depends on its width.
 */
#include "Views/Settings/SettingsFootnote.h"

#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/WrappingPolicy.h"

namespace SettingsFootnote {

ThemedLabel *make(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, Theme::Color::secondaryLabel, 11, QFont::Normal, parent);
    label->setWordWrap(true);
    label->setSizePolicy(wrappingPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    return label;
}

} // namespace SettingsFootnote
