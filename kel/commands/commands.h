// The command handlers, one unit per menu family, attached to the main frame by id.
#pragma once

#include <QString>

#include "kel/image.h"

namespace kel::ui {

class MainFrame;

void RegisterFileCommands(MainFrame& frame);
void RegisterViewCommands(MainFrame& frame);
void RegisterWindowCommands(MainFrame& frame);

inline void RegisterAllCommands(MainFrame& frame) {
  RegisterFileCommands(frame);
  RegisterViewCommands(frame);
  RegisterWindowCommands(frame);
}

// AbrirImx after its file dialog: checks the ".IMX" suffix, unloads, loads. True when the
// image is loaded; failures are shown.
bool OpenImage(MainFrame& frame, const QString& path);
// What the status bar says once an image is loaded: its name, bands, type and size, and
// the command that shows it.
QString LoadedMessage(const ImgRecord& img, const QString& path);
// Closes every image window and opens one for band `band` of the open image. True when the
// window opened.
bool ShowBand(MainFrame& frame, int band);
// Closes every image window and opens the colour composite of three bands (0 = none).
bool ShowComposite(MainFrame& frame, int red, int green, int blue);
// The first view of an image opened at start: the 4-3-2 composite of a BYTE image of four
// or more bands, else its first band.
bool ShowFirstView(MainFrame& frame);

}  // namespace kel::ui
