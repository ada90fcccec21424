// The operations of kelcli, each declared once: name, summary and parameters with their
// types and defaults. The same declarations drive argument parsing and --help.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kel/image.h"
#include "kel/progress.h"

namespace kel::cli {

// kFlag: an on/off switch, "1" or "0" ("--name" sets it, "--no-name" clears it).
enum class ParamType { kPath, kInteger, kReal, kText, kFlag };

struct Parameter {
  const char* name;
  ParamType type;
  const char* default_value;  // nullptr: required, given by position; "": optional, unset
  const char* help;
};

// The values of one call, by parameter name, already checked against their types.
class Arguments {
 public:
  std::string Text(const std::string& name) const { return values_.at(name); }
  long long Integer(const std::string& name) const;
  double Real(const std::string& name) const;
  bool Flag(const std::string& name) const { return values_.at(name) == "1"; }
  std::map<std::string, std::string>& values() { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// What a run is about, for the words kelcli prints after an error's message when the
// library did not give its own: the files named on the command line, the bands asked
// for, and the image once it is open.
struct Subject {
  std::string input;         // the first file the operation reads
  std::string output;        // the file it writes, when it has one
  std::vector<std::pair<std::string, long long>> bands;  // band parameters and their values
  bool input_open = false;   // the input was read: later file errors concern the output
  int band_count = 0;        // of the open image
  std::string data_type, sensor;
};

struct Context {
  KelWnd progress = nullptr;  // stderr bar when stderr is a terminal
  Subject subject;
};

// The image an operation works on, loaded from its header and reporting progress to the
// context's window; released with FreeMemImg.
struct ImgDeleter {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using Img = std::unique_ptr<ImgRecord, ImgDeleter>;
// Records the header in the context's subject, and on success the image's band count,
// type and sensor.
int OpenImage(const std::string& header, Context& context, Img& img);

struct Operation {
  const char* name;
  const char* summary;
  std::vector<Parameter> parameters;
  // Returns 0 or an error code of the system.
  int (*run)(const Arguments& args, Context& context);
};

// Every operation, in the order --help lists them.
std::span<const Operation> Operations();

// Gives the words of the current error unless the library already gave its own.
void Explain(std::string text);

// The operation called `name` or by its former (English) name; nullptr if none.
const Operation* FindOperation(std::string_view name);
// The former name an operation is still accepted by, or nullptr.
const char* FormerName(const Operation& op);

// Each family of operations declares its own, in its own source file (op_<family>.cpp).
std::vector<Operation> ImageOperations();
std::vector<Operation> DemoOperations();
std::vector<Operation> StatsOperations();
std::vector<Operation> TransformOperations();
std::vector<Operation> EnhanceOperations();
std::vector<Operation> ArithOperations();
std::vector<Operation> FilterOperations();
std::vector<Operation> GeodesyOperations();
std::vector<Operation> PhotoOperations();
std::vector<Operation> VectorOperations();
std::vector<Operation> VectorEditOperations();
std::vector<Operation> SampleOperations();
std::vector<Operation> ClusterOperations();
std::vector<Operation> AssemblyOperations();
std::vector<Operation> WarpOperations();
std::vector<Operation> ClassifyOperations();
std::vector<Operation> SurfaceOperations();

}  // namespace kel::cli
