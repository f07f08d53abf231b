/*
 * Writes the colour as a style sheet rule, which replaces any sheet set on the label before.
 */
#include "Views/Shared/LabelColor.h"

#include <QLabel>

void setLabelColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alphaF()));
}
