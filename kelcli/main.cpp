// kelcli: the batch front end. `kelcli <operation> args…` runs one operation of the
// libraries; the exit status is the system's error code (0 on success), and the error's
// text goes to stderr.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kel/errors.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

const char* TypeName(ParamType type) {
  switch (type) {
    case ParamType::kPath: return "ruta";
    case ParamType::kInteger: return "entero";
    case ParamType::kReal: return "real";
    case ParamType::kText: return "texto";
  }
  return "";
}

void PrintUsage(const Operation& op, std::FILE* out) {
  std::fprintf(out, "uso: kelcli %s", op.name);
  for (const auto& p : op.parameters) {
    if (!p.default_value) std::fprintf(out, " %s", p.name);
  }
  for (const auto& p : op.parameters) {
    if (p.default_value) std::fprintf(out, " [--%s %s]", p.name, TypeName(p.type));
  }
  std::fprintf(out, "\n  %s\n", op.summary);
  for (const auto& p : op.parameters) {
    std::fprintf(out, "  %-10s %-7s %s", p.name, TypeName(p.type), p.help);
    if (p.default_value) std::fprintf(out, " (por defecto %s)", p.default_value);
    std::fprintf(out, "\n");
  }
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "kelcli: operaciones de KEL por lotes\n"
               "uso: kelcli <operacion> argumentos...   kelcli <operacion> --help\n\n"
               "operaciones:\n");
  for (const auto& op : Operations()) std::fprintf(out, "  %-10s %s\n", op.name, op.summary);
  std::fprintf(out,
               "\nEl estado de salida es el codigo de error de KEL (0 si todo fue bien).\n"
               "KEL_REF_FILE elige el archivo de sistemas de referencia.\n");
}

// A file named without a directory is in the current one: the libraries' file-name rule
// wants a directory part, so kelcli gives it one ("escena.imx" becomes "./escena.imx").
// "-" (standard input or output) and "" stay as they are.
std::string WithDirectory(ParamType type, const std::string& value) {
  if (type != ParamType::kPath || value.empty() || value == "-" ||
      value.find_first_of("/\\") != std::string::npos) {
    return value;
  }
  return "./" + value;
}

bool TypeOk(ParamType type, const std::string& value) {
  std::int64_t i;
  double d;
  switch (type) {
    case ParamType::kInteger: return ParseInt64(value, i);
    case ParamType::kReal: return ParseReal(value, d);
    default: return !value.empty();
  }
}

// Positional values fill the required parameters in order; "--name value" or
// "--name=value" set the others. Returns false with a message on any misuse.
bool ParseArguments(const Operation& op, int argc, char** argv, Arguments& args) {
  std::size_t next_required = 0;
  std::vector<const Parameter*> required;
  for (const auto& p : op.parameters) {
    if (p.default_value) args.values()[p.name] = p.default_value;
    else required.push_back(&p);
  }
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) {
      std::string name(arg.substr(2)), value;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      const Parameter* param = nullptr;
      for (const auto& p : op.parameters) {
        if (name == p.name && p.default_value) param = &p;
      }
      if (!param) {
        std::fprintf(stderr, "kelcli %s: opcion desconocida --%s\n", op.name, name.c_str());
        return false;
      }
      if (!TypeOk(param->type, value)) {
        std::fprintf(stderr, "kelcli %s: --%s necesita un valor %s\n", op.name, name.c_str(),
                     TypeName(param->type));
        return false;
      }
      args.values()[name] = WithDirectory(param->type, value);
    } else if (next_required < required.size()) {
      const Parameter* p = required[next_required++];
      if (!TypeOk(p->type, std::string(arg))) {
        std::fprintf(stderr, "kelcli %s: %s necesita un valor %s\n", op.name, p->name, TypeName(p->type));
        return false;
      }
      args.values()[p->name] = WithDirectory(p->type, std::string(arg));
    } else {
      std::fprintf(stderr, "kelcli %s: sobra el argumento %s\n", op.name, argv[i]);
      return false;
    }
  }
  if (next_required < required.size()) {
    std::fprintf(stderr, "kelcli %s: falta %s\n", op.name, required[next_required]->name);
    return false;
  }
  return true;
}

// The progress window of kelcli: a bar on stderr when it is a terminal.
struct TerminalBar {
  static int Send(void*, unsigned message, intptr_t wparam, intptr_t) {
    if (message == kMsgProgress) {
      const int filled = static_cast<int>(wparam) / 5;
      std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "####################", 20 - filled, "",
                   static_cast<int>(wparam));
    } else if (message == kMsgEnd) {
      std::fprintf(stderr, "\r%*s\r", 28, "");
    }
    std::fflush(stderr);
    return kSinkContinue;
  }
};

}  // namespace
}  // namespace kel::cli

int main(int argc, char** argv) {
  using namespace kel::cli;
  std::setlocale(LC_ALL, "");  // messages may use the user's locale; numbers never do
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintHelp(stdout);
    return argc < 2 ? kErrBadParameters : 0;
  }
  for (const auto& op : Operations()) {
    if (op.name != std::string_view(argv[1])) continue;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        PrintUsage(op, stdout);
        return 0;
      }
    }
    Arguments args;
    if (!ParseArguments(op, argc - 2, argv + 2, args)) {
      PrintUsage(op, stderr);
      return kErrBadParameters;
    }
    KelSink bar{TerminalBar::Send, nullptr};
    Context context;
    if (::isatty(STDERR_FILENO)) context.progress = &bar;
    const int code = op.run(args, context);
    if (code != 0) {
      std::fprintf(stderr, "kelcli %s: %s (codigo %d)\n", op.name, kel::ErrorLine(code).c_str(),
                   code);
    }
    return code;
  }
  std::fprintf(stderr, "kelcli: operacion desconocida '%s' (kelcli --help)\n", argv[1]);
  return kErrBadParameters;
}
