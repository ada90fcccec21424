// A DBV file read as text for the copiers that rewrite it line by line: the header words
// and every entity up to the end mark "0 0". A file ending without the end mark or
// holding a bad token is malformed (52); counts never size an allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbvread.h"

namespace kel::vec {

struct DbvText {
  DbvHeader header;
  std::vector<uint32_t> id, count;  // per entity
  std::vector<double> x, y, z;      // all vertices, entity after entity
};

// 0, 16 (cannot open), 52 (malformed), 54.
int ReadDbvText(const char* path, DbvText& out);

// Entity identifiers are written with "%d": the stored value read as signed.
inline int SignedId(uint32_t id) { return static_cast<int>(static_cast<int32_t>(id)); }

}  // namespace kel::vec
