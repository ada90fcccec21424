/*
 * Turns error codes into the text users see and keeps a per-thread note that explains the last
 * error further. ErrorText indexes a fixed table by the code, formats the control range as a
 * number and falls back to a default text. ErrorLine adds the "ERROR: " prefix. The detail string
 * is thread_local, so each thread's set, take and clear touch only its own copy.
 */
#include "kel/errors.h"

#include <utility>

#include <array>
#include <string_view>

namespace kel {
namespace {

// The index is the code itself, so entries must stay in enum order. Slot 0 is blank for success. A
// new code above 87 also needs kErrLastFixed raised, or ErrorText rejects it.
constexpr std::array<std::string_view, kErrLastFixed + 1> kMessages = {
    "",
    "Open Header",
    "Version Field",
    "Img Data Field",
    "Img Descripcion Field",
    "Img Date Field",
    "Img Sensor Field",
    "Img Id. Type Field",
    "Img Data Type Field",
    "Img Files Field",
    "Img Raws Field",
    "Img Bands Number Field",
    "Img Band Field",
    "Open .REC File",
    "Img geodesylib",
    "File Name",
    "Open File",
    "Img Coords.",
    "Coords. Type",
    "Img Unit",
    "Img Unit Type",
    "Img X Min",
    "Img X Max",
    "Img Y Min",
    "Open Band for Read",
    "Open Band for Write",
    "Open Band for R/W",
    "Close File",
    "Histogram Memory",
    "Img Y Max",
    "Img Overflow",
    "Searching Band",
    "Control Points Ident.",
    "Control Points Number",
    "Control Points Memory",
    "Statistics not Calculated",
    "Img not Loaded",
    "Sensor and Bands Number",
    "Value between 1 and Bands Number",
    "Singular Matrix",
    "Polynom Degree 1-3",
    "short Points Control Number",
    "incorrect Band",
    "Img not TM",
    "Incorrect initial Type",
    "Type not Allowed",
    "Transform. not calculated",
    "Points Control Reading",
    "Type Conversion",
    "Ellipsoid not available",
    "Projection not available",
    "Read SYS_REF",
    "Read File data",
    "Calculation SYS_REF",
    "Memory for buffer",
    "Buffer Size",
    "Memory for SYS_REF",
    "Memory for .SMP",
    "Characteristics Number",
    "Percent not allowed",
    "BMP Conversion",
    "BIF/TIF Conversion",
    "Without Palette",
    "Ventana de corte",
    "Calculo BakProp",
    "Num.Nodos Iniciales o Finales",
    "Proceso interrumpido",
    "Num:Clases superior a MAXCLAS",
    "Parametros no permitidos",
    "rango no permitido",
    "Escribir en archivo",
    "Numero de bandas no permitido",
    "Marcas fiduiciarias",
    "Visuales.Div. por cero",
    "Visuales.Rectas no se cortan",
    "Visuales. No inters. recta/plano",
    "Visuales.Inters. de rectas",
    "Borrar Archivo",
    "Desbordamiento.Delone",
    "Puntero.Delone",
    "Error generico",
    "Desbordamiento",
    "Imagenes no coincidentes",
    "Aplique SetDbvForMod",
    "Aplique Triangulacion",
    "No hay poligonos en el fichero",
    "Operacion permitida solo para puntos",
    "Puntos fuera de la imagen",
};

}  // namespace

std::string ErrorText(int code) {
  // The range test treats the code as unsigned: every negative value is "not reported".
  const auto value = static_cast<unsigned>(code);
  // Code 0 fails the lower bound, so success has no fixed text and reads "Not Reported Error".
  if (value >= 1 && value <= kErrLastFixed) return std::string(kMessages[value]);
  if (value >= kErrFirstControl && value <= kErrLastControl) {
    // For example, 128 gives "CONTROL 128". Codes 88 to 99, and codes above 130, fall through to
    // the default.
    return "CONTROL " + std::to_string(value);
  }
  return "Not Reported Error";
}

std::string ErrorLine(int code) { return "ERROR: " + ErrorText(code); }

namespace {
// Being thread_local, a detail set while one thread fails never appears in another thread's
// report.
thread_local std::string error_detail;
}

void SetErrorDetail(std::string text) { error_detail = std::move(text); }

// The detail is returned and left empty, so a second take without a new set returns "".
std::string TakeErrorDetail() { return std::exchange(error_detail, std::string()); }

void ClearErrorDetail() { error_detail.clear(); }

}  // namespace kel
