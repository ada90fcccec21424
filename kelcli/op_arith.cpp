// kelcli operations on type conversion and band arithmetic: conversion between data
// types, band expressions, two-band operations, vegetation indices and overlays.
#include <string>
#include <string_view>
#include <vector>

#include "kel/arith.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

// A choice given by number (1..names) or by name, any case; 0 when it is neither.
int Choice(const std::string& text, std::initializer_list<std::string_view> names) {
  // A number in 1..size is returned as it is, and a number out of range gives 0 without trying the
  // names. Names are compared after UpperAscii, so the listed names must be uppercase; "ndvi"
  // becomes "NDVI" and gives 2.
  std::int64_t n = 0;
  if (ParseInt64(text, n)) return n >= 1 && n <= static_cast<std::int64_t>(names.size()) ? static_cast<int>(n) : 0;
  const std::string upper = UpperAscii(text);
  int i = 1;
  for (std::string_view name : names) {
    if (upper == name) return i;
    ++i;
  }
  return 0;
}

int RunConvert(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  return ConvTip(img.get(), args.Text("type").c_str(), args.Text("out").c_str());
}

int RunCalc(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // "sen" gives 4. "0" is out of range and gives 0.
  const int f = Choice(args.Text("funcion"), {"LN", "LOG10", "EXP", "SEN", "COS", "TG"});
  // "0" and "ninguna" ask for no function. For them f is already 0, and 0 is what is passed on.
  const bool none = args.Text("funcion") == "0" || UpperAscii(args.Text("funcion")) == "NINGUNA";
  // Any other unrecognised word is refused before the library runs.
  if (!none && f == 0) {
    SetErrorDetail("funcion \"" + args.Text("funcion") + "\" (0, ln, log10, exp, sen, cos o tg)");
    return kErrGeneric;
  }
  return CalculaBandas(img.get(), args.Text("expression").c_str(), args.Text("out").c_str(), f);
}

// A choice that was none of its names explains the library's refusal, unless the
// library said why itself.
void Unknown(const char* what, const std::string& given, const char* names) {
  Explain(std::string(what) + " \"" + given + "\": se esperaba " + names);
}

// The excluded value: "no" for none, else an integer; false for anything else.
bool Excluded(const Arguments& args, int& on, int& value) {
  // "no" must match exactly (case-sensitive); that is also the default.
  const std::string text = args.Text("excluido");
  on = 0;
  value = 0;
  if (text == "no") return true;
  std::int64_t v = 0;
  // The accepted range is -2147483647..2147483647, so the value fits in an int.
  if (!ParseInt64(text, v) || v < -2147483647 || v > 2147483647) return false;
  on = 1;
  value = static_cast<int>(v);
  return true;
}

int RunArith(const Arguments& args, Context& context) {
  int on, value;
  // Checked before the image is opened, so a bad excluido fails without reading the image.
  if (!Excluded(args, on, value)) {
    SetErrorDetail("excluido \"" + args.Text("excluido") + "\": no, o un entero");
    return kErrBadParameters;
  }
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // An unknown operation name is passed on as 0 and the library decides. The explanation is added
  // only afterwards, and only if the call failed.
  const int op = Choice(args.Text("op"), {"SUMA", "RESTA", "PRODUCTO", "COCIENTE", "NORMALIZADA"});
  const int code =
      AritBand(img.get(), static_cast<int>(args.Integer("x")), static_cast<int>(args.Integer("y")),
               static_cast<float>(args.Real("a")), static_cast<float>(args.Real("b")),
               static_cast<float>(args.Real("c")), op, args.Text("out").c_str(),
               args.Flag("escala") ? 1 : 0, on, value);
  if (code && op == 0) Unknown("operacion", args.Text("op"), "suma, resta, producto, cociente o normalizada");
  return code;
}

int RunIndex(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // For example "ndvi" or "2" both give 2. As in RunArith, a 0 reaches IndVeg, and Unknown is used
  // only when the call returns an error.
  const int index = Choice(args.Text("index"), {"RVI", "NDVI", "SAVI", "MSAVI", "GEMI"});
  const int code = IndVeg(img.get(), static_cast<int>(args.Integer("x")),
                          static_cast<int>(args.Integer("y")), index, args.Text("out").c_str());
  if (code && index == 0) Unknown("indice", args.Text("index"), "rvi, ndvi, savi, msavi o gemi");
  return code;
}

int RunOverlay(const Arguments& args, Context& context) {
  int on, value;
  if (!Excluded(args, on, value)) {
    SetErrorDetail("excluido \"" + args.Text("excluido") + "\": no, o un entero");
    return kErrBadParameters;
  }
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const int rule = Choice(args.Text("rule"), {"ESTAMPADO", "UNION", "COMPARACION", "ENMASCARADO"});
  const int code = OverlayBand(img.get(), static_cast<int>(args.Integer("x")),
                               static_cast<int>(args.Integer("y")), rule, args.Text("out").c_str(), on, value);
  if (code && rule == 0) Unknown("regla", args.Text("rule"), "estampado, union, comparacion o enmascarado");
  return code;
}

// A nullptr default makes a parameter required and positional; kExcluded's "no" makes it an option
// written as --excluido.
constexpr Parameter kHeader{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"};
constexpr Parameter kOut{"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"};
constexpr Parameter kX{"x", ParamType::kInteger, nullptr, "banda x"};
constexpr Parameter kY{"y", ParamType::kInteger, nullptr, "banda y"};
constexpr Parameter kExcluded{"excluido", ParamType::kText, "no",
                              "valor excluido: donde x o y lo valen, la salida lo toma (no: ninguno)"};

}  // namespace

// Within each list, the order of the parameters without a default is their positional order. For
// example, "kelcli aritmetica a.imx 1 2 b.imx --op resta --escala" fills header, x, y and out,
// then sets the op and escala options.
std::vector<Operation> ArithOperations() {
  return {
      {"convierte", "Todas las bandas a otro tipo de datos (BYTE, INTEGER o REAL)",
       {kHeader, {"type", ParamType::kText, nullptr, "tipo de destino: BYTE, INTEGER o REAL"}, kOut},
       RunConvert},
      {"calcula", "Expresion de bandas (A = banda 1 ... S = banda 19) a una banda REAL",
       {kHeader,
        {"expression", ParamType::kText, nullptr, "p. ej. (D-C)/(D+C): + - * / ^ ( ), sin blancos"},
        kOut,
        {"funcion", ParamType::kText, "0", "sobre el resultado: 0, ln, log10, exp, sen, cos, tg (grados)"}},
       RunCalc},
      {"aritmetica", "Operacion entre dos bandas BYTE a una banda BYTE",
       {kHeader, kX, kY, kOut,
        {"op", ParamType::kText, "suma",
         "suma c+(ax+by), resta c+(ax-by), producto c+ax.by, cociente c+ax/by, normalizada "
         "c+(ax-by)/(ax+by)"},
        {"a", ParamType::kReal, "1", "ganancia de x"},
        {"b", ParamType::kReal, "1", "ganancia de y"},
        {"c", ParamType::kReal, "0", "desplazamiento"},
        {"escala", ParamType::kFlag, "0", "lleva el rango de resultados a 0..255 (si no, redondea y recorta a 0..255)"},
        kExcluded},
       RunArith},
      {"indice", "Indice de vegetacion de dos bandas (x infrarrojo, y rojo) a una banda REAL",
       {kHeader, kX, kY, {"index", ParamType::kText, nullptr, "rvi, ndvi, savi, msavi o gemi (1-5)"}, kOut},
       RunIndex},
      {"superposicion", "Superposicion de dos bandas BYTE",
       {kHeader, kX, kY,
        {"rule", ParamType::kText, nullptr, "estampado, union, comparacion o enmascarado (1-4)"},
        kOut, kExcluded},
       RunOverlay},
  };
}

}  // namespace kel::cli
