#include "Views/Settings/SettingsFootnote.h"

#include "Views/Settings/ThemedLabel.h"

namespace SettingsFootnote {

ThemedLabel *make(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, Theme::Color::secondaryLabel, 11, QFont::Normal, parent);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true); // its height follows the width it wraps at
    label->setSizePolicy(policy);
    return label;
}

} // namespace SettingsFootnote
