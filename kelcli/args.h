// The command line of kelcli: which operation, its arguments checked against their
// declared types, and the global switches (--quiet, --version, --help).
#pragma once

#include <string>

#include "operations.h"

namespace kel::cli {

struct CommandLine {
  enum class Action {
    kRun,            // run `op` with `args`
    kHelp,           // the list of operations
    kOperationHelp,  // the parameters of `op`
    kVersion,
    kMisuse,         // `error` says what is wrong; `op` is set when it was recognised
  };
  Action action = Action::kMisuse;
  const Operation* op = nullptr;
  Arguments args;
  bool quiet = false;      // --quiet or -q anywhere: no list of written files
  bool no_arguments = false;
  std::string error;
};

// Never fails on any input: a misuse is reported in the result.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Words of the help texts.
const char* TypeName(ParamType type);
std::string Usage(const Operation& op);
std::string Help();

}  // namespace kel::cli
