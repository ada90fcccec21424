// The reference systems file reader on arbitrary text.
#include <cstdint>
#include <string>

#include "kel/reffile.h"
#include "kel/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::RefFileReader reader;
  if (reader.OpenText(std::string(reinterpret_cast<const char*>(data), size)) != kOk) return 0;
  kel::RefEntryHead head;
  kel::RefEntryBody body;
  // Entries are read until read() reaches count(), each as a head then a body; the first failing
  // step, or a projection or ellipsoid name the vocabulary refuses, ends the run.
  while (reader.read() < reader.count()) {
    if (reader.NextHead(head) != kOk) return 0;
    if (NomProyOk(head.projection.data()) != kOk || NomElipOk(head.ellipsoid.data()) != kOk) {
      return 0;
    }
    if (reader.NextBody(body) != kOk) return 0;
  }
  return 0;
}
