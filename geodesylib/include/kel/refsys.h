// Reference systems: the reference record, the reference systems file, map projections
// and datum shifts.
//
// A caller allocates a record with SetMemRef, fills it for a named system with CargaRef,
// writes coordinates into its work fields (Lon/Lat or Xpla/Ypla), calls a conversion and
// reads the result from the other pair; FreeMemRef releases it. Angles are decimal
// degrees in the record and at every interface. Sentinels: -91 for a latitude parameter
// and -181 for a longitude parameter mean "not given".
#pragma once

#include <stdint.h>

#include "kel/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kRefNameField = 20,       // Nombre: a reference name has at most 19 characters
  kRefProjectionField = 30, // Proyec: 29 characters
  kRefEllipsoidField = 21,  // Elipsoide: "MODIFIED_FISCHER1960" is the longest name (20)
  kRefFileZone = 61         // Huso of an entry of the reference systems file
};

// One reference system with the work fields through which conversions pass points.
typedef struct RefRecord {
  char Nombre[kRefNameField];
  char Proyec[kRefProjectionField];
  char Elipsoide[kRefEllipsoidField];
  char Hemis;   // 'N' or 'S' for a built-in UTM zone, 'T' for a file entry
  int16_t Huso; // 1..60 for a built-in UTM zone, 61 for a file entry
  double SemiA; // semi-major axis a, metres
  double SemiB; // semi-minor axis b, metres (stored as tabled, not from a flattening)
  int16_t dx, dy, dz;  // offsets of the datum to WGS84 along the geocentric axes, metres
  double f0, l0;       // latitude and longitude (central meridian) of origin
  double X0, Y0;       // false easting and northing, metres
  double fcp, lcp;     // latitude and longitude of the projection centre
  double fp1, fp2;     // standard parallels (fp1: true-scale latitude of MERCATOR)
  double fve;          // a further latitude parameter (validated, not used)
  double lbp;          // STEREOGRAPHIC takes its scale at the centre, cos^2(lbp/2), from it
  double femc, hpse, fecp;  // read and kept, not used by the conversions
  // Derived constants (CargaRef).
  double Exc, Exc2;         // first and second eccentricity
  double N0, N1, N2;        // prime-vertical radius at f0, fp1, fp2
  double M0, M1, M2;        // (1 - e^2) N at the same latitudes
  double Iso0, Iso1, Iso2;  // isometric latitude ln T
  double Par0, Par1, Par2;  // radius of the parallel, N cos(phi)
  double T0, T1, T2;        // T = tan(pi/4 + phi/2) / tan(pi/4 + chi/2)^e, chi = asin(e sin phi)
  double R0;                // radius of the Gaussian sphere at f0, sqrt(N0 M0)
  // Work fields: inputs and outputs of the conversions.
  double Lon, Lat, Alt;
  double Xgeo, Ygeo, Zgeo;
  double Xpla, Ypla;
} RefRecord;

// A new record with every field zero; null when memory is exhausted (callers report 56).
RefRecord* SetMemRef(void);
// Releases a record of SetMemRef; null is accepted. 0.
int FreeMemRef(RefRecord* ref);
// Fills `ref` for the system `name`, which is upper-cased in place: RNDEF, UTM1N..UTM60N,
// UTM1S..UTM60S, or an entry of the reference systems file. 0, 16, 49, 50, 51 or 53.
int CargaRef(RefRecord* ref, char* name);

// Geographic (Lon, Lat) to plane (Xpla, Ypla) in the record's projection: 0, 52 or 53.
int GeoToPla(RefRecord* ref);
// Plane (Xpla, Ypla) to geographic (Lon, Lat): 0, 52 or 53.
int PlaToGeo(RefRecord* ref);
// Lon, Lat on the datum of `src` to Lon, Lat on the datum of `dst`, a three-parameter shift
// through geocentric coordinates at zero height: 0 or 53.
int DatumToDatum(RefRecord* src, RefRecord* dst);
// Brings Lon into [-180, 180] and Lat into [-90, 90] (across a pole the longitude moves to
// the other side). Always 0.
int ChekLonlat(RefRecord* ref);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace kel {

// CargaRef reading the reference systems file from text already in memory (tests, fuzzing).
int CargaRefFromText(RefRecord* ref, char* name, std::string text);

}  // namespace kel
#endif
