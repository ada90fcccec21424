// The operations of kelcli, each declared once: name, summary and parameters with their
// types and defaults. The same declarations drive argument parsing and --help.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kel/image.h"
#include "kel/progress.h"

namespace kel::cli {

enum class ParamType { kPath, kInteger, kReal, kText };

struct Parameter {
  const char* name;
  ParamType type;
  const char* default_value;  // nullptr: required, given by position
  const char* help;
};

// The values of one call, by parameter name, already checked against their types.
class Arguments {
 public:
  std::string Text(const std::string& name) const { return values_.at(name); }
  long long Integer(const std::string& name) const;
  double Real(const std::string& name) const;
  std::map<std::string, std::string>& values() { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

struct Context {
  KelWnd progress = nullptr;  // stderr bar when stderr is a terminal
};

// The image an operation works on, loaded from its header and reporting progress to the
// context's window; released with FreeMemImg.
struct ImgDeleter {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using Img = std::unique_ptr<ImgRecord, ImgDeleter>;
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

}  // namespace kel::cli
