// kelcli operations on sample tables made from images: systematic sampling, recoding by
// intervals and by values, class statistics and confusion tables.
#include <cstdio>
#include <string>
#include <vector>

#include "kel/classstats.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/reclass.h"
#include "kel/sampling.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Reads a band number argument and records its name and value in context.subject.bands before
// returning it.
int Band(const Arguments& args, Context& context, const char* name) {
  const auto band = static_cast<int>(args.Integer(name));
  context.subject.bands.emplace_back(name, band);
  return band;
}

int RunSample(const Arguments& args, Context& context) {
  Img img;
  // OpenImage's code is returned unchanged, and subject.output is set only once the image has
  // opened.
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const std::string out = args.Text("out");
  context.subject.output = out;
  const auto step = static_cast<int>(args.Integer("paso"));
  const auto side = static_cast<int>(args.Integer("ventana"));
  // With --media the window means and deviations are written and --ceros plays no part. Otherwise
  // the mode is written, and ceros 1 keeps samples whose bands are all 0.
  if (args.Flag("media")) return MuesDestip(img.get(), step, side, out.c_str());
  return MuesModa(img.get(), step, side, out.c_str(), args.Flag("ceros") ? 1 : 0);
}

int RunReclasTable(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // The table is the output of this operation, so it is what subject.output records.
  context.subject.output = args.Text("tabla");
  return SmpReclas(img.get(), Band(args, context, "band"), static_cast<int>(args.Integer("intervalos")),
                   args.Text("tabla").c_str());
}

int RunReclas(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  // The band is recorded in context before Reclas reads the interval table and writes the new
  // image.
  return Reclas(img.get(), Band(args, context, "band"), args.Text("tabla").c_str(),
                args.Text("out").c_str());
}

int RunReasignTable(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("tabla");
  // Writes one row per integer value found in the band, for RunReasign to read.
  return SmpReasign(img.get(), Band(args, context, "band"), args.Text("tabla").c_str());
}

int RunReasign(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  // columna 0 takes every column of the table, one output band each; any other value picks a
  // single column.
  return Reasign(img.get(), args.Text("tabla").c_str(), static_cast<int>(args.Integer("columna")),
                 Band(args, context, "band"), args.Text("out").c_str());
}

// The statistic by name or number: media 1, minimo 2, maximo 3.
bool StatisticType(const std::string& text, int& type) {
  // Upper-casing makes names case-insensitive: "Media" and "MEDIA" both give 1. Digits pass
  // through unchanged.
  const std::string word = UpperAscii(text);
  if (word == "MEDIA" || word == "1") type = 1;
  else if (word == "MINIMO" || word == "2") type = 2;
  else if (word == "MAXIMO" || word == "3") type = 3;
  else return false;
  return true;
}

// An unreadable table prints nothing and still returns kOk, since the operation already wrote it.
int PrintTable(const std::string& path) {
  std::string text;
  if (ReadTextFile(path, text)) std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

int RunClassStats(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  int type = 0;
  // The statistic is checked after the image opens but before anything is written, and a bad one
  // returns kErrRange with the accepted words.
  if (!StatisticType(args.Text("estadistico"), type)) {
    SetErrorDetail("--estadistico: media, minimo o maximo");
    return kErrRange;
  }
  const std::string out = args.Text("out");
  context.subject.output = out;
  // The class image is passed as a header path, and the band chosen in it is recorded in context.
  if (const int code = ImxVarClaStat(img.get(), args.Text("clases").c_str(),
                                     Band(args, context, "banda-clases"), out.c_str(), type)) {
    return code;
  }
  // The table is printed only after it was written without error.
  return args.Flag("mostrar") ? PrintTable(out) : kOk;
}

int RunConfusion(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const std::string out = args.Text("out");
  context.subject.output = out;
  // The class image gives the rows and the compared band the columns of the table.
  if (const int code = ImxConfuse(img.get(), args.Text("clases").c_str(),
                                  Band(args, context, "banda-clases"), Band(args, context, "band"),
                                  out.c_str())) {
    return code;
  }
  return args.Flag("mostrar") ? PrintTable(out) : kOk;
}

}  // namespace

// Flags with default "1" are on unless turned off with a --no- prefix, as their help texts say.
std::vector<Operation> SampleOperations() {
  return {
      {"muestrea",
       "Muestreo sistematico de una imagen BYTE: tabla de muestras (.SMP) y sus posiciones (.DBV)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"out", ParamType::kPath, nullptr, "tabla de salida; su prefijo nombra .SMP, .DBV (y .DES)"},
        {"paso", ParamType::kInteger, "10", "paso de la malla en filas y columnas"},
        {"ventana", ParamType::kInteger, "3", "lado de la ventana de cada muestra"},
        {"media", ParamType::kFlag, "0", "medias de las ventanas (.SMP) y desviaciones (.DES) en lugar de la moda"},
        {"ceros", ParamType::kFlag, "1", "conserva las muestras con todas las bandas a 0 (--no-ceros: las quita)"}},
       RunSample},
      {"tablareclas", "Tabla de intervalos iguales del rango de una banda (.SMP), para reclasifica",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"band", ParamType::kInteger, nullptr, "banda"},
        {"intervalos", ParamType::kInteger, nullptr, "numero de intervalos (1 a 255)"},
        {"tabla", ParamType::kPath, nullptr, "tabla de salida (.SMP)"}},
       RunReclasTable},
      {"reclasifica", "Reclasifica una banda por los intervalos de una tabla (imagen BYTE de clases)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"band", ParamType::kInteger, nullptr, "banda"},
        {"tabla", ParamType::kPath, nullptr, "tabla de intervalos (.SMP)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"}},
       RunReclas},
      {"tablareasigna", "Tabla con una fila por cada valor entero de una banda (.SMP), para reasigna",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"band", ParamType::kInteger, nullptr, "banda"},
        {"tabla", ParamType::kPath, nullptr, "tabla de salida (.SMP)"}},
       RunReasignTable},
      {"reasigna", "Sustituye cada valor de una banda BYTE o INTEGER por una columna de una tabla (REAL)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"band", ParamType::kInteger, nullptr, "banda"},
        {"tabla", ParamType::kPath, nullptr, "tabla de valores (.SMP)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"},
        {"columna", ParamType::kInteger, "0", "columna de la tabla (0: todas, una banda cada una)"}},
       RunReasign},
      {"estadclases", "Media, minimo o maximo de cada banda por clase de una imagen de clases (.SMP)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen de valores (.imx)"},
        {"clases", ParamType::kPath, nullptr, "cabecera de la imagen de clases (.imx)"},
        {"out", ParamType::kPath, nullptr, "tabla de salida (.SMP)"},
        {"banda-clases", ParamType::kInteger, "1", "banda de la imagen de clases"},
        {"estadistico", ParamType::kText, "media", "media, minimo o maximo"},
        {"mostrar", ParamType::kFlag, "1", "escribe la tabla en la salida (--no-mostrar: solo el archivo)"}},
       RunClassStats},
      {"confusion", "Tabla de confusion entre las clases de una imagen y los valores de una banda (.SMP)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen comparada (.imx)"},
        {"clases", ParamType::kPath, nullptr, "cabecera de la imagen de clases (.imx): las filas"},
        {"out", ParamType::kPath, nullptr, "tabla de salida (.SMP)"},
        {"banda-clases", ParamType::kInteger, "1", "banda de la imagen de clases"},
        {"band", ParamType::kInteger, "1", "banda de la imagen comparada: las columnas"},
        {"mostrar", ParamType::kFlag, "1", "escribe la tabla en la salida (--no-mostrar: solo el archivo)"}},
       RunConfusion},
  };
}

}  // namespace kel::cli
