// Spatial references of KEL reference systems, for the GDAL and OGR drivers.
#pragma once

#include <string>
#include <string_view>

#include "ogr_spatialref.h"

namespace kel::gdal {

// The spatial reference of the reference system `name` with coordinates in `unit` (a
// header's unit word: METRO, KMETRO, GRADO, SEGUNDO). False, leaving `srs` empty, for
// RNDEF, a system that cannot be loaded, a projection with no common definition, or a unit
// that does not fit the system (PIXEL, UNDEF, metres on a geographic system).
bool SpatialReferenceOf(std::string_view name, std::string_view unit, OGRSpatialReference& srs);

// What an image written for `srs` names in its header: the reference system (a built-in
// UTM zone or an entry of the reference systems file that is the same system, else RNDEF),
// its coordinate type and its unit. An empty `srs` gives RNDEF, CNDEF, PIXEL.
struct HeaderReference {
  std::string ref_system = "RNDEF";
  std::string coord_type = "CNDEF";
  std::string unit = "PIXEL";
};
HeaderReference HeaderReferenceOf(const OGRSpatialReference& srs);

}  // namespace kel::gdal
