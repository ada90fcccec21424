// Band files open in this process, so that no operation can create (and so empty) a file
// that another image is reading.
#pragma once

#include <cstdio>
#include <string_view>

namespace kel {

// Records a band file opened for reading; forgets it when it is closed.
void RememberReader(std::FILE* file);
void ForgetReader(std::FILE* file);
// True when `path` names an existing file that is open for reading as a band.
bool IsOpenForReading(std::string_view path);

}  // namespace kel
