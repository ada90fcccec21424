// What kelcli prints around an operation: the words after an error's message, and the
// list of the files a successful run wrote.
#pragma once

#include <string>
#include <vector>

#include "operations.h"

namespace kel::cli {

// The files and bands named on the command line of `op`.
Subject SubjectOf(const Operation& op, const Arguments& args);

// What a failure with `code` concerns: the library's own words when it gave them (taken,
// which clears them), else what the subject says about that kind of code; "" if nothing.
std::string ErrorDetail(int code, const Subject& subject);

// One line per file: path, size in bytes and what it is ("cabecera", "banda BYTE",
// "paleta", "DBV", ...). "" when the list is empty.
std::string WrittenFilesReport(const std::vector<std::string>& paths);

}  // namespace kel::cli
