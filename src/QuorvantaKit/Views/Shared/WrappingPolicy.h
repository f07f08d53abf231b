#pragma once

#include <QSizePolicy>

// The size policy of a view whose height follows its width (wrapping text),
// so that layouts ask its height at the width they give it. Setting a plain
// policy on a word-wrapping label drops the height-for-width the label set
// itself, and the layout then takes the height of the text wrapped at the
// label's preferred width, cutting lines off where it is narrower.
inline QSizePolicy wrappingPolicy(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(true);
    return policy;
}
