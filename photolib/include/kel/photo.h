// Aerial photographs of a flight: the flight file (.FLY) with its camera, strips,
// photographs, fiducial marks and control points; the photograph record that one
// photograph of it loads into; and the interior orientation that turns image positions
// (column, row in pixels) into photo coordinates corrected for radial lens distortion.
//
// Photo coordinates are pixels relative to the principal point, unless a field says
// metres, with x to the right along the columns and y upwards, against the rows (the axes
// of the camera's calibration); image positions are columns and rows, rows downwards. The exterior orientation (kel/orient.h)
// and the collinearity transforms (kel/space.h) work on a record loaded here.
#pragma once

#include <stdint.h>

#include "kel/errors.h"
#include "kel/paths.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kFotWordField = 20,     // SisRef, TipoCoor, Unidad: 19 characters
  kFotMaxStrips = 99,     // strips of a flight
  kFotMarks = 4,          // fiducial marks of a photograph
  kFotCoefficients = 4,   // radial distortion coefficients K1..K4
  kFotMaxResection = 500  // control points that take part in a resection
};

// One control point of a photograph.
typedef struct PuntoExt {
  uint32_t Id;
  double X, Y, Z;     // terrain, file units
  double Hrel;        // depth below the flight level: AltVuelo + CotaRef - Z
  double Col, Fila;   // measured image position, pixels
  double xf, yf;      // corrected photo coordinates, metres
  double xc, yc;      // photo coordinates computed from the orientation, metres
  double ErrX, ErrY;  // |xf - xc|, |yf - yc|, metres
  double CoefX[6];    // the point's x equation of the last resection step (X0 Y0 Z0 w p k)
  double CoefY[6];    // and its y equation
} PuntoExt;

// Control points and the exterior orientation of a photograph.
typedef struct ExtRecord {
  int32_t NPuntos;  // control points in Puntos
  double Focal;     // copy of the photograph's focal length, metres
  PuntoExt* Puntos;  // owned; NPuntos entries
  char SisRef[kFotWordField];    // reference system of the terrain coordinates
  char TipoCoor[kFotWordField];  // their coordinate type
  char Unidad[kFotWordField];    // their unit
  double Escala;    // mean scale number: terrain distance / photo distance
  double PixTer;    // terrain size of one pixel, metres
  double Omega, Phi, Kappa;  // rotation angles, radians
  double X0, Y0, Z0;  // camera position; Z0 is its depth below the flight level
  double Rot[3][3];   // rotation matrix of the angles
  double Correc[6];   // last corrections: dX0 dY0 dZ0 dOmega dPhi dKappa
  double EmcExt;      // root-mean-square residual of the photo coordinates, metres
} ExtRecord;

// A relative point: the same feature in this photograph and in its partner.
typedef struct PuntoRel {
  double X1, Y1;  // first pair of the file line
  double X2, Y2;  // second pair
} PuntoRel;

typedef struct RelRecord {
  int32_t PasadaRel, FotogramaRel;  // the partner photograph
  int32_t NPuntosRel;
  PuntoRel* PuntosRel;  // owned; NPuntosRel entries
} RelRecord;

typedef struct FotRecord {
  char NomFly[KEL_PATH_MAX + 1];  // path of the flight file
  char NomImg[KEL_PATH_MAX + 1];  // directory of the flight file + image header name
  char NomMde[KEL_PATH_MAX + 1];  // directory + elevation model name ("void": none)
  char Dir[KEL_PATH_MAX + 1];     // directory of the flight file, with its separator
  int32_t HayMde;     // 1 when the photograph names an elevation model
  int32_t Calibrada;  // 1 when the flight file has a camera calibration section
  int32_t Marcas4;    // 1 while the four-mark affine interior orientation is in use
  double Focal;       // metres
  double CotaRef;     // reference elevation, metres
  double AltVuelo;    // flight height above the reference elevation, metres
  double Resol;       // scanning resolution, micrometres per pixel
  // Measured marks, image pixels, in quadrant order: upper left, lower left, lower right,
  // upper right in the picture.
  double MarcaX[kFotMarks], MarcaY[kFotMarks];
  // Calibrated marks, pixels in photo axes, in quadrant order when all four are given:
  // (-x, +y), (-x, -y), (+x, -y), (+x, +y).
  double MarcaCalX[kFotMarks], MarcaCalY[kFotMarks];
  double OriA[3];     // x' = OriA[0] + OriA[1] col + OriA[2] row
  double OriB[3];     // y' = OriB[0] + OriB[1] col + OriB[2] row
  double OriInvA[3];  // col = OriInvA[0] + OriInvA[1] x' + OriInvA[2] y'
  double OriInvB[3];  // row = OriInvB[0] + OriInvB[1] x' + OriInvB[2] y'
  double EmcAfin;     // rms residual of the four-mark affine orientation, pixels
  double EmcGiro;     // rms residual of the rotation orientation, pixels
  double PPx, PPy;    // fiducial centre in image pixels moved by the principal-point offset
  double PPxmm, PPymm;  // principal-point offset of the calibration, millimetres
  double K[kFotCoefficients];  // radial distortion coefficients K1..K4
  double E[kFotCoefficients];  // their decimal exponents
  int32_t Pasada, Fotograma;   // strip and photograph of the block loaded
  int32_t NPasadas;            // strips, at most 99
  int32_t NFot[kFotMaxStrips + 1];  // photographs of strip s at NFot[s], s = 1..99
  int32_t ExtOk;  // 1 when the photograph has more than 2 control points
  int32_t RelOk;  // 1 when it has more than 4 relative points
  ExtRecord* Ext;  // owned
  RelRecord* Rel;  // owned
} FotRecord;

// A new record with empty control and relative points; null when memory is exhausted.
FotRecord* SetMemFot(void);
// Releases the record, its sub-records and their points; null is accepted. 0.
int FreeMemFot(FotRecord* fot);
// Loads the flight data of a flight file and, for photo > 0, the block of that strip and
// photograph with its interior orientation.
int CargaFot(FotRecord* fot, int32_t strip, int32_t photo, const char* fly_path);
// Stores one measurement (index from 1): kind 1 fiducial mark (a, b), 2 control point
// image position (a, b), 3 control point terrain position (a, b, c), 4 second pair and
// 5 first pair of a relative point. Other kinds change nothing.
int SetPunFot(FotRecord* fot, int32_t kind, int32_t index, double a, double b, double c);
// Rewrites the flight file with the record's photograph block in place of its old one.
int SetHfot(FotRecord* fot, const char* fly_path);

#ifdef __cplusplus
}

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// ---- The flight file as text ----------------------------------------------------------

// A keyword line's keyword and separator as the file spells them (kept on rewriting).
struct FlyKeyword {
  std::string word;
  char separator = ':';
};

struct FlyMark {
  int64_t number = 0;
  double x = 0, y = 0;
};

struct FlyPoint {
  uint32_t id = 0;
  double col = 0, row = 0, x = 0, y = 0, z = 0;
};

struct FlyRelPoint {
  int64_t number = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One photograph's block.
struct FlyBlock {
  FlyKeyword header{"Pasada/Fotograma"};
  int32_t strip = 0, photo = 0;
  std::string image, model = "void";  // names in the flight file's directory
  std::string marks_word = "Marcas_fiduciarias";
  std::array<FlyMark, kFotMarks> marks{};  // measured column and row
  FlyKeyword points_word{"Externa/NPuntos"};
  std::vector<FlyPoint> points;
  FlyKeyword partner_word{"Relativa/Pasada_Fotograma"};
  int32_t partner_strip = 0, partner_photo = 0;
  FlyKeyword rel_word{"Relativa/NPuntos"};
  std::vector<FlyRelPoint> rel_points;
};

// A whole flight file.
struct Flight {
  FlyKeyword height_word{"Altura_vuelo(m)"}, ref_word{"Cota_ref(m)"},
      focal_word{"Focal(mm)"}, resol_word{"Resolucion(micras)"};
  double flight_height = 0, ref_height = 0, focal_mm = 0, resolution = 0;
  FlyKeyword sisref_word{"Sis_Ref/Externa"}, type_word{"Tipo_coord/Externa"},
      unit_word{"Unidad/Externa"};
  std::string sisref = "RNDEF", coord_type = "planas", unit = "metro";
  // Line 8: "NPasadas" (no calibration) or "Calibracion" with the section below.
  FlyKeyword line8_word{"NPasadas"};
  int64_t line8_value = 0;
  bool calibrated = false;
  FlyKeyword cal_marks_word{"Marcas_fiduciarias(mm)"};
  std::vector<FlyMark> cal_marks;  // millimetres, file order
  FlyKeyword pp_word{"Coordenadas_del_PP(mm)"};
  double pp_x_mm = 0, pp_y_mm = 0;
  FlyKeyword coef_word{"Coeficientes_distorsion_radial"};
  std::string formula = "Formula_Correccion_SUM{Ki*10^ei*[r^(2*i-1)]}";
  std::array<std::string, kFotCoefficients> k_words{"K1/e1", "K2/e2", "K3/e3", "K4/e4"};
  std::array<double, kFotCoefficients> k{}, e{-4, -7, -11, -16};
  FlyKeyword strips_word{"NPasadas"};  // the strip count after the calibration
  std::string strip_list_word = "NPasada/Num_fotogramas";
  std::vector<std::array<int32_t, 2>> strips;  // strip number (not used), photographs
  std::vector<FlyBlock> blocks;
};

// Reads flight text. With `until_strip`/`until_photo` > 0 the blocks are read up to and
// including that photograph's (a later block is not looked at); with `header_only` no
// block is read. Codes: 52 format, 47 point line, 69 photograph not found (only when
// asked for one), 15 a name that cannot be a path.
int ParseFlight(std::string_view text, Flight& flight, bool header_only = false,
                int32_t until_strip = 0, int32_t until_photo = 0);

// The flight file in the layout of SetHfot.
std::string FormatFlight(const Flight& flight);

// A first flight file as the program's flight dialog writes it: an uncalibrated camera,
// and for every photograph its image corners as fiducial marks and as four control points
// at the reference height.
struct FlyTemplatePhoto {
  std::string image, model = "void";
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;  // of the photograph's image header
};
struct FlyTemplate {
  double flight_height = 0, ref_height = 0, focal_mm = 0, resolution = 0;
  std::vector<std::vector<FlyTemplatePhoto>> strips;  // photographs of each strip
};
std::string FormatFlyTemplate(const FlyTemplate& t);

// ---- Interior orientation and photo coordinates ---------------------------------------

// Interior orientation of the record's measured marks (MarcaX/MarcaY, any order) with its
// calibration fields: reorders the marks by quadrant and fills PPx, PPy, OriA, OriB,
// OriInvA, OriInvB, EmcGiro, EmcAfin and Marcas4 (kept only when the affine orientation
// fits better). 0, 72 unless exactly one mark lies in each quadrant, 39 when the affine
// orientation cannot be solved.
int InteriorOrientation(FotRecord& fot);

// Image position -> corrected photo coordinates in pixels. 0 (r = 0 needs no correction).
int ImageToPhoto(const FotRecord& fot, double col, double row, double& x, double& y);

// Corrected photo coordinates in pixels -> image position, by the reverse correction.
// 0, or 73 when the distortion swallows the radius (r - dr <= 0) or the result is not finite.
int PhotoToImage(const FotRecord& fot, double x, double y, double& col, double& row);

// The same, with the distortion undone exactly (Newton's steps on the forward correction)
// rather than by the one-step reverse: for making synthetic photographs whose image
// positions load back to the given photo coordinates. 0 or 73.
int PhotoToImageExact(const FotRecord& fot, double x, double y, double& col, double& row);

// The radial distortion dr at radius r (thousands of pixels).
double RadialDistortion(const FotRecord& fot, double r);

}  // namespace kel
#endif
