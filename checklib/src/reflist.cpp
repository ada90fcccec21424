// Reference system names: the built-in ones and those of the reference systems file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/errors.h"
#include "kel/reffile.h"
#include "kel/settings.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

constexpr int kUtmZones = 60;

// The name pointers refer to the static tables, so the record does not own them.
void FillVocabularies(ListRecord& list) {
  list.sensor_count = kSensorCount;
  list.unit_count = kUnitCount;
  list.type_count = kTypeCount;
  list.coord_count = kCoordCount;
  for (int i = 0; i < kSensorCount; ++i) {
    list.sensor_bands[i] = SensorBandCounts()[i];
    list.sensor_names[i] = SensorWords()[i];
  }
  for (int i = 0; i < kUnitCount; ++i) list.unit_names[i] = UnitWords()[i];
  for (int i = 0; i < kTypeCount; ++i) list.type_names[i] = DataTypeWords()[i];
  for (int i = 0; i < kCoordCount; ++i) list.coord_names[i] = CoordTypeWords()[i];
}

// Slot 0 holds RNDEF, slots 1..60 hold UTM1N..UTM60N, and slots 61..120 hold UTM1S..UTM60S.
// name_top is the last filled index, 120.
void FillBuiltinNames(ListRecord& list) {
  std::snprintf(list.names[0], kListNameField, "RNDEF");
  for (int zone = 1; zone <= kUtmZones; ++zone) {
    std::snprintf(list.names[zone], kListNameField, "UTM%dN", zone);
    std::snprintf(list.names[kUtmZones + zone], kListNameField, "UTM%dS", zone);
  }
  list.name_top = kBuiltinRefNames - 1;
}

// Checks a projection or ellipsoid word of the file on a copy, as the header checks do.
int CheckWord(const std::string& word, int (*check)(char*)) {
  // The checks upper-case in place, so working on a copy keeps head's text as written.
  std::string copy = word;
  return check(copy.data());
}

// Built-in names are accepted without opening the file. Other names are searched entry by entry,
// and every entry before the match must have a known projection, a known ellipsoid and a full
// body. A bad earlier entry therefore returns its own code even when the wanted name comes later.
int CheckRefName(char* word) {
  if (!word) return kErrReadSysRef;
  // The caller's buffer is upper-cased, so the caller sees "utm30s" become "UTM30S".
  UpperAsciiInPlace(word);
  const std::string wanted = word;
  if (IsBuiltinRefName(wanted)) return kOk;

  RefFileReader reader;
  if (const int code = reader.Open()) return code;
  RefEntryHead head;
  RefEntryBody body;
  while (reader.read() < reader.count()) {
    if (const int code = reader.NextHead(head)) return code;
    if (const int code = CheckWord(head.projection, NomProyOk)) return code;
    if (const int code = CheckWord(head.ellipsoid, NomElipOk)) return code;
    if (const int code = reader.NextBody(body)) return code;
    // The match is tested only after the body has been read, so a matching entry with a short body
    // still fails.
    if (head.name == wanted) return kOk;
  }
  // Reached when no entry matches, including for "NUM_REF : 0".
  return kErrReadSysRef;
}

int ReadRefList(ListRecord* list) {
  if (!list) return kErrReadSysRef;
  FillVocabularies(*list);
  FillBuiltinNames(*list);
  // The configured file is read even after SetFilRef, as the selection lists expect.
  list->ref_path = list->ref_path_text;
  // A failure to copy the path is reported as an open error.
  if (CopyPath(list->ref_path_text, RefFilePath()) != kOk) return kErrOpenFile;

  RefFileReader reader;
  if (const int code = reader.Open(list->ref_path_text)) return code;
  // At most 200 − 121 = 79 entries fit. A count of 80 fails here before any entry is read.
  if (reader.count() > kListSlots - kBuiltinRefNames) return kErrReadSysRef;
  RefEntryHead head;
  RefEntryBody body;
  for (int i = 0; i < reader.count(); ++i) {
    if (const int code = reader.NextHead(head)) return code;
    if (const int code = reader.NextBody(body)) return code;
    // Entry i goes to slot 121 + i. NextHead has limited names to 19 characters, so they fit the
    // 20-byte field.
    CopyField(list->names[kBuiltinRefNames + i], kListNameField, head.name);
  }
  // Set only after all entries have been read; with 3 entries it becomes 123. After a failure
  // partway through the file, name_top stays at 120.
  list->name_top = static_cast<int32_t>(reader.count()) + kBuiltinRefNames - 1;
  return kOk;
}

}  // namespace
}  // namespace kel

using namespace kel;

extern "C" int NomRefOk(char* word) {
  return Guarded([&] { return CheckRefName(word); });
}

extern "C" ListRecord* SetMemList(void) {
  // calloc zeroes every field, so the counts and name_top start at 0 and every string starts
  // empty.
  auto* list = static_cast<ListRecord*>(std::calloc(1, sizeof(ListRecord)));
  if (list) list->ref_path = list->ref_path_text;
  return list;
}

extern "C" int FreeMemList(ListRecord* list) {
  // free does nothing for nullptr, so FreeMemList(nullptr) returns 0.
  std::free(list);
  return kOk;
}

extern "C" int GetListRef(ListRecord* list) {
  return Guarded([&] { return ReadRefList(list); });
}
