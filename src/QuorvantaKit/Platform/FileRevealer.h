#pragma once

#include <QString>

// Shows a file or folder in the desktop's file manager, selected where the
// file manager can (org.freedesktop.FileManager1.ShowItems), else opens the
// folder that holds it.
namespace FileRevealer {
void reveal(const QString &path);
} // namespace FileRevealer
