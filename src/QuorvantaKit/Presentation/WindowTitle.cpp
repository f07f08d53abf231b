#include "Presentation/WindowTitle.h"

QString WindowTitle::of(const QString &name)
{
    //: A window's title: what the window shows, then the app's name.
    return tr("%1 — Quorvanta").arg(name);
}
