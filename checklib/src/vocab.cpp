// The controlled vocabularies of header words and their checks.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// Order matters: NumBanOk pairs kSensors[i] with kSensorBands[i], and the span functions below
// hand out these arrays in this order.
constexpr std::array<const char*, kSensorCount> kSensors = {
    "SNDEF", "MONO", "RGB", "TM6", "TM", "ETM", "AVHRR", "SPOTPAN", "SPOTXS"};
// Bands each sensor requires, in the order of kSensors; -1: no requirement.
constexpr std::array<int32_t, kSensorCount> kSensorBands = {-1, 1, 3, 6, 7, 8, 5, 1, 3};
constexpr std::array<const char*, kUnitCount> kUnits = {"UNDEF", "PIXEL",   "METRO",
                                                        "KMETRO", "GRADO", "SEGUNDO"};
// Each table starts with its undefined word, which the checks accept like any other.
constexpr std::array<const char*, kTypeCount> kDataTypes = {"VNDEF", "BYTE", "INTEGER", "REAL"};
constexpr std::array<const char*, kCoordCount> kCoordTypes = {"CNDEF", "PLANAS", "LONLAT"};
// "PNDEF" appears twice: the check makes ten comparisons.
constexpr std::array<const char*, 10> kProjections = {
    "PNDEF",    "MERCATOR",      "TRANSVERSE_MERCATOR", "LAMBERT_CONFORMAL_CONIC", "PNDEF",
    "GNOMONIC", "MOLLWEIDE",     "STEREOGRAPHIC",       "GEOGRAPHIC",
    "CYLINDRICAL_EQUAL_AREA"};
// "WGS84" first and last: twenty-six comparisons.
constexpr std::array<const char*, 26> kEllipsoids = {
    "WGS84",        "INTERNATIONAL", "ENDEF",       "AIRY",        "MODIFIED_AIRY",
    "AUSTRALIAN_NATIONAL", "BESSEL1841", "CLARKE1866", "CLARKE1880", "EVEREST1830",
    "EVEREST1948",  "EVEREST1956",   "EVEREST1969", "FISCHER1960", "MODIFIED_FISCHER1960",
    "FISCHER1968",  "GRS1980",       "HELMERT1906", "HOUGH",       "KRASSOVSKY",
    "SGS85",        "SOUTH_AMERICAN1969", "WGS60",  "WGS66",       "WGS72",
    "WGS84"};

// Upper-cases the word in place, then looks for it in the table.
template <std::size_t N>
bool InTable(char* word, const std::array<const char*, N>& table) {
  // A null word is not found, so each Nom…Ok check returns its error code for null.
  if (!word) return false;
  // The caller's buffer is changed even when the word is then rejected.
  UpperAsciiInPlace(word);
  // A linear strcmp scan, so a word listed twice only costs an extra comparison.
  return std::any_of(table.begin(), table.end(),
                     [&](const char* w) { return std::strcmp(word, w) == 0; });
}

}  // namespace

// These spans view static arrays and stay valid for the whole run.
std::span<const char* const> SensorWords() { return kSensors; }
std::span<const int32_t> SensorBandCounts() { return kSensorBands; }
std::span<const char* const> UnitWords() { return kUnits; }
std::span<const char* const> DataTypeWords() { return kDataTypes; }
std::span<const char* const> CoordTypeWords() { return kCoordTypes; }
std::span<const char* const> ProjectionWords() { return kProjections; }
std::span<const char* const> EllipsoidWords() { return kEllipsoids; }

// Exact, case-sensitive match: "byte" gives 0.
int BytesPerPixel(std::string_view data_type) {
  if (data_type == "BYTE") return 1;
  if (data_type == "INTEGER") return 2;
  if (data_type == "REAL") return 4;
  return 0;
}

// Each candidate is built with snprintf, so only plain decimal zone numbers match. "UTM030S",
// "UTM0N" and "UTM61N" all fail. This takes up to 121 comparisons.
bool IsBuiltinRefName(std::string_view name) {
  if (name == "RNDEF") return true;
  for (int zone = 1; zone <= 60; ++zone) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "UTM%dN", zone);
    if (name == buf) return true;
  }
  for (int zone = 1; zone <= 60; ++zone) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "UTM%dS", zone);
    if (name == buf) return true;
  }
  return false;
}

}  // namespace kel

using namespace kel;

// Each check returns 0 or its own error code.
extern "C" int NomSensorOk(char* word) { return InTable(word, kSensors) ? kOk : kErrIdTypeField; }
extern "C" int NomTipOk(char* word) { return InTable(word, kDataTypes) ? kOk : kErrDataTypeField; }
extern "C" int NomCorOk(char* word) { return InTable(word, kCoordTypes) ? kOk : kErrCoordsType; }
extern "C" int NomUnidadOk(char* word) { return InTable(word, kUnits) ? kOk : kErrImgUnitType; }
extern "C" int NomProyOk(char* word) { return InTable(word, kProjections) ? kOk : kErrProjection; }
extern "C" int NomElipOk(char* word) { return InTable(word, kEllipsoids) ? kOk : kErrEllipsoid; }

// A null sensor is accepted. The loop starts at 1 to skip SNDEF, which has no requirement (-1),
// and a sensor missing from the table also passes. For example, "tm" becomes "TM", matches
// kSensorBands[4] = 7, and fails unless band_count is 7.
extern "C" int NumBanOk(char* sensor, int32_t band_count) {
  if (!sensor) return kOk;
  UpperAsciiInPlace(sensor);
  for (std::size_t i = 1; i < kSensors.size(); ++i) {
    if (std::strcmp(sensor, kSensors[i]) == 0 && band_count != kSensorBands[i]) {
      return kErrSensorBands;
    }
  }
  return kOk;
}
