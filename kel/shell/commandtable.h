// The command table: every menu item of the program as data. Menus, toolbar, shortcuts,
// status prompts and enabling are all built from these rows; handlers are attached by id.
#pragma once

#include <span>

namespace kel::ui {

// When a command may run.
enum class Enable {
  kAlways,
  kNever,           // no command behind the item
  kImage,           // the open-image record is loaded
  kNoImage,         // no image is loaded
  kImageTwoBands,   // an image with two or more bands is loaded
  kActiveWindow,    // an image window is active
  kStretchWindow,   // the active image window has no palette of its own
};

// What ticks the item.
enum class Check { kNoCheck, kPanelShown, kBarShown, kStretchChosen };

struct CommandRow {
  int id;
  const char* menu;    // "Archivo > Importar > DXF"; empty: no menu item (toolbar or window)
  const char* text;    // with its mnemonic "&" and, after a tab, the accelerator text
  const char* prompt;  // status-bar prompt, may be empty
  Enable enable;
  Check check;
};

struct Accelerator {
  int id;
  const char* keys;  // QKeySequence text
};

// Ids of the commands the shell refers to by name.
enum CommandId {
  kCmdAbrirImx = 57685,
  kCmdCerrarImx = 57696,
  kCmdEditarTexto = 57841,
  kCmdAbrirFichero = 57828,
  kCmdSalir = 57665,
  kCmdVerBanda = 57684,
  kCmdVerTodo = 57699,
  kCmdZoomUp = 57764,
  kCmdZoomDown = 57765,
  kCmdLimpia = 57777,
  kCmdCascada = 57697,
  kCmdTile = 57698,
  kCmdLimpiar = 57700,
  kCmdStatusBar = 59393,
  kCmdToolBar = 57751,
  kCmdMiniImagen = 57766,
  kCmdZiviDir = 57778,
  kCmdParamFot = 57773,
  kCmdResMono = 57786,
  kCmdKel3d = 57864,
  kCmdAcercaDe = 57664,
  kCmdAyuda = 57756,
  kCmdCaracteristicas = 57715,
  kCmdSinRealce = 57900,
  kCmdRealceMinMax = 57901,
  kCmdRealce2a98 = 57902,
  kCmdAjustarVentana = 57903,
  kCmdZoom1a1 = 57904,
};

// The rows in menu order, then the commands without a menu item.
std::span<const CommandRow> CommandRows();
std::span<const Accelerator> Accelerators();
// The main toolbar, left to right; 0 is a separator.
std::span<const int> ToolbarLayout();

}  // namespace kel::ui
