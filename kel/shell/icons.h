// Toolbar icons, drawn by the program: a tinted tile with a short label per command.
#pragma once

#include <QIcon>

namespace kel::ui {

QIcon CommandIcon(int id);
// The program's own icon.
QIcon ApplicationIcon();

}  // namespace kel::ui
