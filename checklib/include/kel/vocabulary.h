// Vocabulary checks and reference names: the words an image header may use, the
// file-name rule, the band-file prefix, and the reference system names of the
// reference systems file.
#pragma once

#include <stdint.h>

#include "kel/errors.h"
#include "kel/paths.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kListSlots = 200,        // names of a ListRecord: 121 built-in + up to 79 from the file
  kListNameField = 20,     // a reference name has at most 19 characters
  kBuiltinRefNames = 121,  // RNDEF, UTM1N..UTM60N, UTM1S..UTM60S
  kVocabularySlots = 20,
  kSensorCount = 9,
  kUnitCount = 6,
  kTypeCount = 4,
  kCoordCount = 3
};

// Reference names and vocabularies for selection lists; allocated by SetMemList.
typedef struct ListRecord {
  char names[kListSlots][kListNameField];
  int32_t name_top;
  int32_t sensor_count;
  int32_t sensor_bands[kSensorCount];
  int32_t unit_count;
  int32_t type_count;
  int32_t coord_count;
  const char* sensor_names[kVocabularySlots];
  const char* unit_names[kVocabularySlots];
  const char* type_names[kVocabularySlots];
  const char* coord_names[kVocabularySlots];
  char* ref_path;                    // refers to ref_path_text below, owned by the record
  char ref_path_text[KEL_PATH_MAX + 1];
} ListRecord;

// File-name rule: a directory part, then a file name of at most 12 characters whose
// last four are "." and the extension (any case). 0 or 15.
int NomOk(const char* path);
int NomRecOk(const char* path);
int NomExtOk(const char* path, const char* extension);
int SetFilRef(const char* path, ListRecord* list);

// Vocabulary checks: the word is upper-cased in place, then compared.
int NomSensorOk(char* word);
int NomTipOk(char* word);
int NomCorOk(char* word);
int NomUnidadOk(char* word);
int NomProyOk(char* word);
int NomElipOk(char* word);
int NumBanOk(char* sensor, int32_t band_count);

// A built-in reference name, or one listed in the reference systems file.
int NomRefOk(char* word);

// Band-file prefix of a header path; `prefix` holds at least KEL_PATH_MAX + 1 bytes.
// 0, or 15 for a path longer than KEL_PATH_MAX (the prefix is then empty).
int ExtPrefi(const char* path, char* prefix);

ListRecord* SetMemList(void);
int FreeMemList(ListRecord* list);
int GetListRef(ListRecord* list);

#ifdef __cplusplus
}

#include <span>
#include <string_view>

namespace kel {

// The vocabularies in table order, for callers that list them.
std::span<const char* const> SensorWords();
std::span<const int32_t> SensorBandCounts();
std::span<const char* const> UnitWords();
std::span<const char* const> DataTypeWords();
std::span<const char* const> CoordTypeWords();
std::span<const char* const> ProjectionWords();
std::span<const char* const> EllipsoidWords();

// Bytes per pixel of "BYTE", "INTEGER" and "REAL" (upper case); 0 for any other word.
int BytesPerPixel(std::string_view data_type);

// True for RNDEF, UTM1N..UTM60N and UTM1S..UTM60S (upper case, no leading zeros).
bool IsBuiltinRefName(std::string_view name);

}  // namespace kel
#endif
