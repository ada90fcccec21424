/*
 * Turns kelcli's argv into a CommandLine. It first pulls out --quiet and -q wherever they appear,
 * then uses the first remaining word to choose help, version or an operation, and matches the rest
 * against that operation's parameter table. Parameters without a default are required and are
 * filled by position; those with a default start at it and are changed by option. Each given value
 * is type-checked before being stored as text in Arguments. Usage and Help build their texts from
 * the same operation and parameter tables.
 */
#include "args.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "kel/text.h"

namespace kel::cli {
namespace {

// A file named without a directory is in the current one: the libraries' file-name rule
// wants a directory part, so kelcli gives it one ("escena.imx" becomes "./escena.imx").
// "-" (standard input or output) and "" stay as they are.
std::string WithDirectory(ParamType type, const std::string& value) {
  // Either separator counts as a directory part, so "datos\\a.imx" stays as given. Values of any
  // type other than kPath are always returned unchanged.
  if (type != ParamType::kPath || value.empty() || value == "-" ||
      value.find_first_of("/\\") != std::string::npos) {
    return value;
  }
  return "./" + value;
}

bool TypeOk(ParamType type, const std::string& value) {
  // i and d only receive the parsed value and are discarded; only whether parsing succeeded
  // matters.
  std::int64_t i;
  double d;
  switch (type) {
    case ParamType::kInteger: return ParseInt64(value, i);
    case ParamType::kReal: return ParseReal(value, d);
    case ParamType::kFlag: return value == "0" || value == "1";
    // Text and path values need only be non-empty. Default values never pass through this check.
    default: return !value.empty();
  }
}

// The value of an on/off switch written out: 1/0 as scripts have always passed it, or
// si/no.
bool FlagValue(std::string_view text, std::string& value) {
  // Accepts exactly these four words, so a switch given as "--escala=si" is stored as "1".
  if (text == "1" || text == "si") value = "1";
  else if (text == "0" || text == "no") value = "0";
  else return false;
  return true;
}

// Only parameters with a default can be named as options. A required one such as "--header a.imx"
// is reported as an unknown option, and with duplicate names the first match wins.
const Parameter* Optional(const Operation& op, std::string_view name) {
  for (const auto& p : op.parameters) {
    if (name == p.name && p.default_value) return &p;
  }
  return nullptr;
}

// Positional values fill the required parameters in order; "--name value" or
// "--name=value" set the others; a switch is "--name" or "--no-name" (the old
// "--name 1" and "--name 0" still work). Returns false with `error` set on any misuse.
bool ParseArguments(const Operation& op, const std::vector<std::string_view>& words,
                    Arguments& args, std::string& error) {
  std::size_t next_required = 0;
  std::vector<const Parameter*> required;
  for (const auto& p : op.parameters) {
    // Defaults are stored first so that every optional parameter has a value even when it is not
    // given; options given later overwrite them. Required parameters keep their declaration order,
    // which is the positional order.
    if (p.default_value) args.values()[p.name] = p.default_value;
    else required.push_back(&p);
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view arg = words[i];
    if (arg.starts_with("--")) {
      std::string name(arg.substr(2)), value;
      bool has_value = false;
      // The split is at the first '=', so "--a=b=c" gives name "a" and value "b=c". has_value
      // tells "--name=" (an empty value) apart from a bare "--name".
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        has_value = true;
      }
      const Parameter* param = Optional(op, name);
      // The "no-" form is tried only when no parameter literally has that name. It applies only to
      // switches and only without '=', so "--no-escala=1" ends as an unknown option.
      if (!param && name.starts_with("no-")) {
        const Parameter* flag = Optional(op, std::string_view(name).substr(3));
        if (flag && flag->type == ParamType::kFlag && !has_value) {
          args.values()[flag->name] = "0";
          continue;
        }
      }
      if (!param) {
        error = "opcion desconocida --" + name;
        return false;
      }
      if (param->type == ParamType::kFlag) {
        if (!has_value) {
          value = "1";
          // The next word is taken only if it is exactly "0" or "1". With "--escala 2", the switch
          // is set to 1 and "2" is read as a positional value.
          if (i + 1 < words.size() && (words[i + 1] == "0" || words[i + 1] == "1")) {
            value = words[++i];
          }
        } else if (const std::string given = value; !FlagValue(given, value)) {
          error = "--" + name + " es un interruptor: --" + name + " o --no-" + name;
          return false;
        }
        args.values()[name] = value;
        continue;
      }
      // The next word is taken even if it starts with "--", so "--op --a" makes "--a" the value of
      // op. At the end of the words the value stays empty and TypeOk then judges it.
      if (!has_value && i + 1 < words.size()) value = words[++i];
      if (!TypeOk(param->type, value)) {
        error = "--" + name + " necesita un valor " + TypeName(param->type);
        return false;
      }
      args.values()[name] = WithDirectory(param->type, value);
    } else if (next_required < required.size()) {
      const Parameter* p = required[next_required++];
      const std::string value(arg);
      if (!TypeOk(p->type, value)) {
        error = std::string(p->name) + " necesita un valor " + TypeName(p->type);
        return false;
      }
      args.values()[p->name] = WithDirectory(p->type, value);
    } else {
      error = "sobra el argumento " + std::string(arg);
      return false;
    }
  }
  // Only the first missing required parameter is named.
  if (next_required < required.size()) {
    error = std::string("falta ") + required[next_required]->name;
    return false;
  }
  return true;
}

}  // namespace

const char* TypeName(ParamType type) {
  switch (type) {
    case ParamType::kPath: return "ruta";
    case ParamType::kInteger: return "entero";
    case ParamType::kReal: return "real";
    case ParamType::kText: return "texto";
    case ParamType::kFlag: return "si/no";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string Usage(const Operation& op) {
  // The synopsis lists the required names in order, followed by each option in brackets; switches
  // are shown without a type word.
  std::string text = std::string("uso: kelcli ") + op.name;
  for (const auto& p : op.parameters) {
    if (!p.default_value) text += std::string(" ") + p.name;
  }
  for (const auto& p : op.parameters) {
    if (!p.default_value) continue;
    if (p.type == ParamType::kFlag) text += std::string(" [--") + p.name + "]";
    else text += std::string(" [--") + p.name + " " + TypeName(p.type) + "]";
  }
  text += std::string("\n  ") + op.summary + "\n";
  if (const char* former = FormerName(op)) {
    text += std::string("  (tambien con su nombre anterior: kelcli ") + former + ")\n";
  }
  for (const auto& p : op.parameters) {
    std::string line = FormatC("  %-13s %-7s %s", p.name, TypeName(p.type), p.help);
    if (!p.default_value) {
      // required, by position
    } else if (p.type == ParamType::kFlag) {
      // A switch default other than "1" is shown as "no".
      line += std::string(" (por defecto ") + (std::string_view(p.default_value) == "1" ? "si" : "no") + ")";
    } else if (*p.default_value == '\0') {
      line += " (opcional)";
    } else {
      line += std::string(" (por defecto ") + p.default_value + ")";
    }
    text += line + "\n";
  }
  return text;
}

std::string Help() {
  std::string text =
      "kelcli: operaciones de KEL por lotes\n"
      "uso: kelcli [--quiet] <operacion> argumentos...   kelcli <operacion> --help\n"
      "     kelcli --version\n\n"
      "operaciones (entre parentesis, el nombre anterior, que sigue valiendo):\n";
  for (const auto& op : Operations()) {
    std::string name = op.name;
    // The former name is appended only when FormerName returns non-null.
    if (const char* former = FormerName(op)) name += std::string(" (") + former + ")";
    text += FormatC("  %-28s %s\n", name.c_str(), op.summary);
  }
  text +=
      "\nLas operaciones que escriben archivos terminan listandolos en la salida (ruta,\n"
      "tamano y tipo); --quiet (o -q), en cualquier lugar de la linea, lo omite.\n"
      "Los interruptores se dan como --nombre o --no-nombre (vale tambien --nombre 1 o 0).\n"
      "El estado de salida es el codigo de error de KEL (0 si todo fue bien).\n"
      "KEL_REF_FILE elige el archivo de sistemas de referencia.\n";
  return text;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) {
    // Null argv entries become empty words.
    const std::string_view w = argv[i] ? argv[i] : "";
    // Removing these here means they never reach ParseArguments, so they are accepted before or
    // after the operation name.
    if (w == "--quiet" || w == "-q") line.quiet = true;
    else words.push_back(w);
  }
  if (words.empty()) {
    line.action = CommandLine::Action::kHelp;
    // no_arguments lets main treat a bare "kelcli" as misuse (kErrBadParameters) while still
    // printing the help.
    line.no_arguments = true;
    return line;
  }
  const std::string_view first = words.front();
  // Global help and version are recognised only as the first word.
  if (first == "--help" || first == "-h" || first == "help") {
    line.action = CommandLine::Action::kHelp;
    return line;
  }
  if (first == "--version") {
    line.action = CommandLine::Action::kVersion;
    return line;
  }
  line.op = FindOperation(first);
  if (!line.op) {
    line.error = "operacion desconocida '" + std::string(first) + "' (kelcli --help)";
    return line;
  }
  words.erase(words.begin());
  // --help or -h anywhere after the operation wins over any argument error, even where it stands
  // as an option's value, as in "--op -h".
  for (const auto w : words) {
    if (w == "--help" || w == "-h") {
      line.action = CommandLine::Action::kOperationHelp;
      return line;
    }
  }
  // On failure, action stays kMisuse with op set, so the caller can add that operation's usage to
  // the error.
  if (ParseArguments(*line.op, words, line.args, line.error)) {
    line.action = CommandLine::Action::kRun;
  }
  return line;
}

}  // namespace kel::cli
