// kelcli operations on sample tables: summary, k-means, class statistics, class
// optimisation, sample components and class interval tables.
#include <cstdio>
#include <memory>
#include <string>

#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Releases a loaded table through FreeMemSmp when the Smp pointer leaves scope, on error returns
// too.
struct SmpDeleter {
  void operator()(SmpRecord* smp) const { FreeMemSmp(smp); }
};
using Smp = std::unique_ptr<SmpRecord, SmpDeleter>;

// The input path is recorded before loading, so it is named even when the load fails. input_open
// is set only after LoadSmp succeeds, and progress is attached first so the load can report.
int OpenTable(const std::string& path, Context& context, Smp& smp) {
  context.subject.input = path;
  smp.reset(IniSmp());
  if (!smp) return kErrSmpMemory;
  smp->progress_wnd = context.progress;
  if (const int code = LoadSmp(smp.get(), path.c_str())) return code;
  context.subject.input_open = true;
  return kOk;
}

// Statistics from the class column, or from the memberships of a FUZ file when one is given.
int Statistics(SmpRecord* smp, const std::string& fuz) {
  return fuz.empty() ? CalcStatSmp(smp) : CalcStatFuz(smp, fuz.c_str());
}

// Prints the table's header fields and counts. Class k's size is at class_sizes[k-1], whereas
// weights and determinants below are indexed by k itself.
int RunInfo(const Arguments& args, Context& context) {
  Smp smp;
  if (const int code = OpenTable(args.Text("smp"), context, smp)) return code;
  std::printf("Archivo      : %s\n", args.Text("smp").c_str());
  std::printf("Etiqueta     : %s %s\n", smp->label, smp->sensor);
  std::printf("Linea 2      : %s %s\n", smp->delta_text, smp->tasa_text);
  std::printf("Muestras     : %d\nValores      : %d\nClases       : %d\n", smp->sample_count,
              smp->value_count, smp->class_count);
  int counted = 0;
  for (int k = 1; k <= smp->class_count; ++k) {
    std::printf("  Clase %2d   : %d muestras\n", k, smp->class_sizes[k - 1]);
    counted += smp->class_sizes[k - 1];
  }
  // Samples whose class is outside 1..class_count are the difference. For example, 100 samples
  // with sizes 40 and 50 print "Fuera de 1..2: 10 muestras".
  if (counted != smp->sample_count) {
    std::printf("Fuera de 1..%d: %d muestras\n", smp->class_count, smp->sample_count - counted);
  }
  // Statistics are computed only on request, optionally from a .fuz file instead of the class
  // column.
  if (!args.Flag("estadisticas")) return kOk;
  if (const int code = Statistics(smp.get(), args.Text("fuz"))) return code;
  for (int k = 1; k <= smp->class_count; ++k) {
    std::string means;
    for (int j = 0; j < smp->value_count; ++j) {
      // Means are stored as one row of KEL_SMP_MAX_VALUES per class, with class k in row k. Value
      // j of class 2 is therefore at 2*KEL_SMP_MAX_VALUES + j.
      means += FormatC(" %.3f", smp->class_means[k * KEL_SMP_MAX_VALUES + j]);
    }
    std::printf("%s", FormatC("Clase %2d: peso %.3f  determinante %.6g  medias%s\n", k,
                              smp->class_weights[k], smp->determinants[k], means.c_str())
                          .c_str());
  }
  return kOk;
}

int RunKmeans(const Arguments& args, Context& context) {
  context.subject.input = args.Text("input");
  context.subject.output = args.Text("output");
  // By the help text, clases runs from 1 to 19, and ClusterKmeans reads and writes the tables
  // itself.
  return ClusterKmeans(args.Text("input").c_str(), args.Text("output").c_str(),
                       static_cast<int>(args.Integer("clases")));
}

// FileClu writes statistics held in the record, so Statistics must succeed before it is called.
int RunStats(const Arguments& args, Context& context) {
  Smp smp;
  if (const int code = OpenTable(args.Text("smp"), context, smp)) return code;
  if (const int code = Statistics(smp.get(), args.Text("fuz"))) return code;
  context.subject.output = args.Text("clu");
  return FileClu(smp.get(), args.Text("clu").c_str());
}

// The starting statistics come from the class column or from --fuzinicial. --fuz names the
// memberships written by OptiCluPer, not an input.
int RunOptimize(const Arguments& args, Context& context) {
  Smp smp;
  if (const int code = OpenTable(args.Text("smp"), context, smp)) return code;
  if (const int code = Statistics(smp.get(), args.Text("fuzinicial"))) return code;
  context.subject.output = args.Text("output");
  return OptiCluPer(smp.get(), args.Text("fuz").c_str(), args.Text("output").c_str());
}

int RunComponents(const Arguments& args, Context& context) {
  context.subject.input = args.Text("input");
  context.subject.output = args.Text("output");
  // componentes should be from 1 to 20 and not more than the table's values; ComPrinSmp opens both
  // files itself.
  return ComPrinSmp(args.Text("input").c_str(), args.Text("output").c_str(),
                    static_cast<int>(args.Integer("componentes")));
}

int RunIntervals(const Arguments& args, Context& context) {
  Smp smp;
  if (const int code = OpenTable(args.Text("smp"), context, smp)) return code;
  context.subject.output = args.Text("output");
  // Writes each class's interval per value from the loaded table, for the parallelepiped
  // classifier.
  return SmpToSmpinter(smp.get(), args.Text("output").c_str());
}

}  // namespace

// Parameter names here must match those the handlers pass to Arguments.
std::vector<Operation> ClusterOperations() {
  return {
      {"infomuestras", "Resume una tabla de muestras SMP (cuentas, clases y, si se pide, sus estadisticas)",
       {{"smp", ParamType::kPath, nullptr, "tabla de muestras (.smp)"},
        {"estadisticas", ParamType::kFlag, "0", "calcula y escribe la media y el determinante de cada clase"},
        {"fuz", ParamType::kPath, "", "pertenencias (.fuz) para las estadisticas en vez de la columna de clase"}},
       RunInfo},
      {"kmedias", "Agrupa las muestras de una tabla en clases por k-medias",
       {{"input", ParamType::kPath, nullptr, "tabla de entrada (.smp)"},
        {"output", ParamType::kPath, nullptr, "tabla con las clases encontradas (.smp)"},
        {"clases", ParamType::kInteger, nullptr, "numero de clases (1 a 19)"}},
       RunKmeans},
      {"estadmuestras", "Estadisticas de las clases de una tabla de muestras (.CLU)",
       {{"smp", ParamType::kPath, nullptr, "tabla de muestras (.smp)"},
        {"clu", ParamType::kPath, nullptr, "archivo de estadisticas (.clu)"},
        {"fuz", ParamType::kPath, "", "pertenencias (.fuz) en vez de la columna de clase"}},
       RunStats},
      {"optimizaclases", "Optimiza las clases de una tabla por maxima probabilidad (.fuz y .smp)",
       {{"smp", ParamType::kPath, nullptr, "tabla de muestras con clases (.smp)"},
        {"fuz", ParamType::kPath, nullptr, "pertenencias de salida (.fuz)"},
        {"output", ParamType::kPath, nullptr, "tabla con las clases optimizadas (.smp)"},
        {"fuzinicial", ParamType::kPath, "", "pertenencias iniciales (.fuz) en vez de la columna de clase"}},
       RunOptimize},
      {"componentesmuestras", "Componentes principales de los valores de una tabla de muestras",
       {{"input", ParamType::kPath, nullptr, "tabla de entrada (.smp)"},
        {"output", ParamType::kPath, nullptr, "tabla de componentes (.smp)"},
        {"componentes", ParamType::kInteger, nullptr, "numero de componentes (1 a 20, no mas que valores)"}},
       RunComponents},
      {"intervalosmuestras", "Intervalos de cada clase y valor para el clasificador de paralelepipedos",
       {{"smp", ParamType::kPath, nullptr, "tabla de muestras (.smp)"},
        {"output", ParamType::kPath, nullptr, "tabla de intervalos (.smp)"}},
       RunIntervals},
  };
}

}  // namespace kel::cli
