// Settings that stand in for fixed paths: where the reference systems file is.
#pragma once

#include <string>

namespace kel {

// The reference systems file: $KEL_REF_FILE when it is set (that file, whether or not it
// exists), else the installed <prefix>/share/kel/ZEMA.ref when present, else
// data/ref/ZEMA.ref of the source tree.
std::string RefFilePath();

}  // namespace kel
