// Images: the IMX header file, the header record and the open-image record.
//
// An image is a small text header (".imx") plus one headerless raw file per band
// ("….RAW"): BYTE (unsigned 8-bit), INTEGER (signed 16-bit) or REAL (32-bit float),
// little-endian, rows from the north edge, pixels from the west edge.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/progress.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kMaxBands = 20,
  kBandSlots = kMaxBands + 1,        // per-band arrays are indexed by band 1..20
  kMatrixSlots = kBandSlots * kBandSlots,
  kVersionField = 4,                 // "Version": at most 3 characters
  kWordField = 20,                   // vocabulary words and reference names: 19
  kTextField = 256                   // "Descripcion" and "Fecha_Img" values
};

// An image header in memory (SetMemCab / FreeMemCab).
typedef struct CabRecord {
  char file_names[kBandSlots][KEL_PATH_MAX + 1];  // 0: header; b: band b's raw file
  FILE* files[kBandSlots];                        // b: band b's raw file while open
  char version[kVersionField];
  char description[kTextField];  // as read: the text after the separator
  char date[kTextField];
  char sensor[kWordField];
  char data_type[kWordField];
  int32_t columns;
  int32_t rows;
  int32_t band_count;
  char ref_system[kWordField];
  char coord_type[kWordField];
  char unit[kWordField];
  double min_x, max_x, min_y, max_y;  // outer edges of the image area
  double cell_x, cell_y;
} CabRecord;

// An open image with its statistics and state (SetMemImg / FreeMemImg).
typedef struct ImgRecord {
  CabRecord* cab;
  char directory[KEL_PATH_MAX + 1];  // of the header, with its trailing separator
  float mean[kBandSlots];
  float std_dev[kBandSlots];
  float minimum[kBandSlots];
  float maximum[kBandSlots];
  float covariance[kMatrixSlots];  // (i, j) at i * 21 + j
  float correlation[kMatrixSlots];
  float* hist_values;   // hist_classes + 1 entries
  int32_t* hist_counts;  // hist_classes + 1 entries
  int32_t hist_classes;
  float eigenvalues[kBandSlots];
  float eigenvectors[kMatrixSlots];  // one per row
  char prefix[KEL_PATH_MAX + 1];     // band-file prefix of the header path
  char palette_path[KEL_PATH_MAX + 1];
  int32_t band_open[kBandSlots];
  int32_t hist_band;
  int32_t stats_done;
  int32_t pca_done;
  int32_t loaded;
  int32_t void_band[kBandSlots];
  int32_t pc_count;
  int32_t tasscap_done;
  int32_t progress;
  KelWnd progress_wnd;
} ImgRecord;

CabRecord* SetMemCab(void);
int FreeMemCab(CabRecord* cab);
ImgRecord* SetMemImg(void);
int FreeMemImg(ImgRecord* img);

// Loads a header and checks its band files; 0 or an error code (loaded stays 0).
int CargaImg(ImgRecord* img, const char* path);
// Reads a header into a bare record without touching band files.
int LeeCab(CabRecord* cab, const char* path);
// Checks the record's words and extent and writes a header file.
int CreaCab(CabRecord* cab, const char* path);
// Same for the header of a loaded image.
int GrabaImg(ImgRecord* img, const char* path);
// Closes the bands, releases the histogram and resets the record; 0 or 36.
int DescargaImg(ImgRecord* img);
// 0 when the one-band image has a ".pal" palette beside it, else 62.
int HayPal(ImgRecord* img);

#ifdef __cplusplus
}

#include <span>
#include <string>
#include <string_view>

#include "kel/files.h"

namespace kel {

// The header text exactly as CreaCab writes it (C locale, LF line ends). 0, or 12 when a
// band has no token to write, 4 or 5 when the description or date holds a line end.
int FormatHeader(const CabRecord& cab, const int32_t* void_band, std::string& text);

// Parses header text into `cab` with the line codes of a load. `directory` is prepended
// to every band token; with `upper_tokens` tokens are upper-cased and "VOID" marks
// `void_band` (when given). Checks the words but opens no file.
int ParseHeader(std::string_view text, std::string_view directory, bool upper_tokens,
                CabRecord& cab, int32_t* void_band);

// Bytes of one band file of the header: columns x rows x bytes per pixel (64-bit).
int64_t BandFileBytes(const CabRecord& cab);

// Claims a new image's files for the set `files` before anything is written: locks its
// header for the run (waiting for another writer of it), refuses a band file that exists
// and is not a band of the header being replaced (25, the error detail naming both
// images), and has the replaced image's other bands removed at commit (never a band of
// `source`, when given). 0, 25 or 66 (cancelled while waiting).
int ClaimImageOutput(OutputFiles& files, const std::string& header_path,
                     std::span<const std::string> band_paths, const ImgRecord* source);

}  // namespace kel
#endif
