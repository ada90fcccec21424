/*
 * Holds the shared parts of kelcli's operation table: numeric readers for Arguments, opening an
 * image into the run's Context, error-detail wording, and lookup of operations by current or
 * former name. Operations() builds the full list once from each family's function and keeps it for
 * the program's life, so pointers returned by FindOperation stay valid. FindOperation checks each
 * operation's own name and then its former name, which comes from a linear scan of kFormerNames.
 */
#include "operations.h"

#include "kel/errors.h"
#include "kel/text.h"

namespace kel::cli {

// Relies on values having been checked against their types when they were parsed, so the result of
// ParseInt64 is not tested here. The value starts at 0.
long long Arguments::Integer(const std::string& name) const {
  std::int64_t v = 0;
  ParseInt64(values_.at(name), v);
  return v;
}

double Arguments::Real(const std::string& name) const {
  double v = 0;
  ParseReal(values_.at(name), v);
  return v;
}

// The header is recorded as the input before loading, so a failed CargaImg can still be reported
// with that name. The image is reset first, which frees any image it held before. input_open
// becomes true only after a successful load; FileConcerned uses it to tell input errors from
// output ones.
int OpenImage(const std::string& header, Context& context, Img& img) {
  Subject& subject = context.subject;
  subject.input = header;
  img.reset(SetMemImg());
  if (!img) return kErrGeneric;
  if (const int code = CargaImg(img.get(), header.c_str())) return code;
  img->progress_wnd = context.progress;
  subject.input_open = true;
  subject.band_count = img->cab->band_count;
  subject.data_type = img->cab->data_type;
  subject.sensor = img->cab->sensor;
  return kOk;
}

// Takes the pending library detail. If there is one, it is put back unchanged; otherwise text
// becomes the detail. For example, if CargaFit left its own message, Explain("puntos de control
// a.rec") keeps that message.
void Explain(std::string text) {
  std::string own = TakeErrorDetail();
  SetErrorDetail(own.empty() ? std::move(text) : std::move(own));
}

namespace {

// Operations first named in English keep that name as an alias; new scripts use the
// Spanish one, as the program's menus and messages do.
struct FormerNameEntry {
  std::string_view name, former;
};
// Each entry pairs one current name with one former name. Entries whose current name is not in
// Operations() are never matched.
constexpr FormerNameEntry kFormerNames[] = {
    {"informacion", "info"},     {"demostracion", "demo"},   {"proyecta", "project"},
    {"referencias", "refs"},     {"ajuste", "fit"},          {"infodbv", "dbvinfo"},
    {"aclara", "thin"},          {"triangula", "tin"},       {"curvas", "contour"},
    {"suaviza", "smooth"},       {"infovuelo", "flyinfo"},   {"orienta", "orient"},
    {"fotoaterreno", "photo2ground"}, {"terrenoafoto", "ground2photo"},
    {"superposicion", "overlay"},
    {"muestrea", "sample"},      {"tablareclas", "reclas-table"}, {"reclasifica", "reclas"},
    {"tablareasigna", "reasign-table"}, {"reasigna", "reasign"}, {"estadclases", "classstats"},
    {"confusion", "confuse"},
    {"infomuestras", "smpinfo"}, {"kmedias", "kmeans"},       {"estadmuestras", "smpstats"},
    {"optimizaclases", "optclus"}, {"componentesmuestras", "smppc"},
    {"intervalosmuestras", "smpinter"},
    {"unedbv", "dbvmerge"},      {"ajustavertice", "snap"},   {"idacota", "idtoz"},
    {"borrapuntos", "delpoints"}, {"muestraacota", "smptoz"}, {"imxacota", "imxtoz"},
    {"dbvamuestras", "dbv2smp"}, {"imxvacia", "voidimx"},     {"dbvadxf", "dbv2dxf"},
    {"dxfadbv", "dxf2dbv"},      {"dbvaxyz", "dbv2xyz"},      {"xyzadbv", "xyz2dbv"},
    {"dbvadvc", "dbv2dvc"},      {"dvcadbv", "dvc2dbv"},      {"dbvax", "dbv2x"},
    {"dbvavuelo", "dbv2fly"},    {"dbvarec", "dbv2rec"},      {"conforme3d", "helmert"},
    {"ajusteplano", "planefit"}, {"nivelaplano", "levelplane"},
    {"corta", "cut"}, {"remuestrea", "resample"}, {"une", "join"}, {"mosaico", "mosaic"},
    {"correlaciona", "match"},
    {"rectifica", "rectify"},    {"reproyecta", "reproject"}, {"perspectiva", "perspective"},
    {"maxverosimil", "bayes"},   {"compara", "compare"},      {"intervalo", "interval"},
    {"logico", "bool"},          {"cajas", "boxes"},          {"translin", "tralin"},
    {"entrena", "train"},        {"redfichero", "nn-file"},   {"redimagen", "nn-image"},
    {"redfuzzy", "nn-fuzzy"},
    {"modelo", "grid"},          {"variograma", "variogram"}, {"variogramacruzado", "crossvariogram"},
    {"kriging", "krige"},        {"cokriging", "cokrige"},
};

}  // namespace

// Returns data() of a string_view built from a string literal, so the pointer is null-terminated
// and lives for the whole program.
const char* FormerName(const Operation& op) {
  for (const auto& entry : kFormerNames) {
    if (entry.name == op.name) return entry.former.data();
  }
  return nullptr;
}

// Scans the operations in list order, testing each one's own name and then its former name. The
// first operation that matches either way wins.
const Operation* FindOperation(std::string_view name) {
  for (const auto& op : Operations()) {
    if (name == op.name) return &op;
    if (const char* former = FormerName(op); former && name == former) return &op;
  }
  return nullptr;
}

// The static local is initialised once. Its order, family by family, is the order --help lists.
// Each operation is moved out of the temporary vector its family returns.
std::span<const Operation> Operations() {
  static const std::vector<Operation> kOperations = [] {
    std::vector<Operation> all;
    for (auto family : {ImageOperations, StatsOperations, TransformOperations, EnhanceOperations, ArithOperations, FilterOperations, SampleOperations, DemoOperations, GeodesyOperations, PhotoOperations, VectorOperations, VectorEditOperations, ClusterOperations, AssemblyOperations, WarpOperations, ClassifyOperations, SurfaceOperations}) {
      for (auto& op : family()) all.push_back(std::move(op));
    }
    return all;
  }();
  return kOperations;
}

}  // namespace kel::cli
