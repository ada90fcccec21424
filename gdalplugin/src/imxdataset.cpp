// KELIMX, read side: an IMX header loaded by KEL's own loader, its band files read in place
// through GDAL's raw band machinery, georeferencing from the extent and reference system.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpl_string.h"
#include "drivers.h"
#include "kel/enhance.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "rawdataset.h"
#include "srs.h"

namespace kel::gdal {
namespace {

// Registration is skipped when a driver of this name already exists.
constexpr const char* kDriverName = "KELIMX";

// Unloads the image, then frees the record; the null check covers a failed `SetMemImg`.
struct ImgDeleter {
  void operator()(ImgRecord* img) const {
    if (!img) return;
    DescargaImg(img);
    FreeMemImg(img);
  }
};
using ImgPtr = std::unique_ptr<ImgRecord, ImgDeleter>;

// A band the header marks VOID: no file, every pixel zero.
class VoidBand final : public GDALPamRasterBand {
 public:
  // One block is one whole row.
  VoidBand(GDALDataset* ds, int band, GDALDataType type) {
    poDS = ds;
    nBand = band;
    eDataType = type;
    nBlockXSize = ds->GetRasterXSize();
    nBlockYSize = 1;
  }

 protected:
  // Each row is zero-filled: columns × type size bytes.
  CPLErr IReadBlock(int, int, void* data) override {
    std::memset(data, 0, static_cast<size_t>(nBlockXSize) * GDALGetDataTypeSizeBytes(eDataType));
    return CE_None;
  }
};

class ImxDataset final : public RawDataset {
 public:
  // Flushes cached state before the raw bands close their files.
  ~ImxDataset() override { ImxDataset::FlushCache(true); }

  // Always succeeds; the header's extent always gives a transform.
  CPLErr GetGeoTransform(double* transform) override {
    std::memcpy(transform, transform_, sizeof transform_);
    return CE_None;
  }
  const OGRSpatialReference* GetSpatialRef() const override {
    return srs_.IsEmpty() ? nullptr : &srs_;
  }
  // Returns the header, then each opened band file, then the palette if one was attached. VOID
  // bands add nothing, and the caller owns the list.
  char** GetFileList() override {
    char** list = nullptr;
    for (const auto& f : files_) list = CSLAddString(list, f.c_str());
    return list;
  }

  static GDALDataset* Open(GDALOpenInfo* info);

 private:
  int Load(const ImgRecord& img);

  double transform_[6] = {0, 1, 0, 0, 0, 1};
  OGRSpatialReference srs_;
  std::vector<std::string> files_;
};

// The reverse of `TypeWord`; any other word gives `GDT_Unknown`, which `Load` refuses.
GDALDataType TypeOf(std::string_view data_type) {
  if (data_type == "BYTE") return GDT_Byte;
  if (data_type == "INTEGER") return GDT_Int16;
  if (data_type == "REAL") return GDT_Float32;
  return GDT_Unknown;
}

std::string Text(const char* field, std::size_t size) {
  return std::string(TrimBlanks(FieldText(field, size)));
}

// Opens band b's file for reading where it is, whatever the case of its name on disk.
VSILFILE* OpenBandFile(const CabRecord& cab, int b, std::string& path) {
  path = ResolveForReading(FieldText(cab.file_names[b], kPathField)).string();
  return VSIFOpenL(path.c_str(), "rb");
}

// The palette beside a one-band image (prefix + ".pal"), when there is one.
void AttachPalette(ImgRecord& img, GDALRasterBand& band, std::vector<std::string>& files) {
  // Only one-band images whose loaded record reports a palette are considered; a palette that
  // fails to read only warns.
  if (img.cab->band_count != 1 || HayPal(&img) != kOk) return;
  const std::string path =
      ResolveForReading(std::string(FieldText(img.prefix, kPathField)) + ".pal").string();
  Palette palette;
  if (const int code = ReadPalette(path, palette)) {
    ReportKelError(CE_Warning, code, path);
    return;
  }
  GDALColorTable table;
  // All 256 entries are set opaque.
  for (int e = 0; e < 256; ++e) {
    const GDALColorEntry entry = {palette.entries[e][0], palette.entries[e][1],
                                  palette.entries[e][2], 255};
    table.SetColorEntry(e, &entry);
  }
  band.SetColorTable(&table);
  band.SetColorInterpretation(GCI_PaletteIndex);
  files.push_back(path);
}

// Returns a KEL code; nonzero means `Open` discards the partly built dataset.
int ImxDataset::Load(const ImgRecord& img) {
  const CabRecord& cab = *img.cab;
  const GDALDataType type = TypeOf(FieldText(cab.data_type, kWordField));
  const int bytes = GDALGetDataTypeSizeBytes(type);
  if (type == GDT_Unknown) return kErrDataTypeField;
  nRasterXSize = cab.columns;
  nRasterYSize = cab.rows;
  // The header comes first in the file list.
  files_.push_back(FieldText(cab.file_names[0], kPathField).data());
  for (int b = 1; b <= cab.band_count; ++b) {
    if (img.void_band[b]) {
      auto* band = new VoidBand(this, b, type);
      SetBand(b, band);
      // Calling the base `GDALRasterBand` setters bypasses the PAM layer, so these marks never go
      // to a side file.
      band->GDALRasterBand::SetDescription("VOID");
      band->GDALRasterBand::SetMetadataItem("VOID", "YES");
      continue;
    }
    std::string path;
    VSILFILE* fp = OpenBandFile(cab, b, path);
    // One unreadable band file fails the whole open.
    if (!fp) return kErrOpenBandRead;
    files_.push_back(path);
    SetBand(b, new RawRasterBand(this, b, fp, 0, bytes, bytes * cab.columns, type,
                                 RawRasterBand::ByteOrder::ORDER_LITTLE_ENDIAN,
                                 RawRasterBand::OwnFP::YES));
  }
  // The top-left corner is `(min_x, max_y)` and y steps downward: min_x 500000, max_y 4400000 and
  // cell 30 give `{500000, 30, 0, 4400000, 0, -30}`, the reverse of `FillHeader`.
  transform_[0] = cab.min_x;
  transform_[1] = cab.cell_x;
  transform_[2] = 0;
  transform_[3] = cab.max_y;
  transform_[4] = 0;
  transform_[5] = -cab.cell_y;
  const std::string unit = Text(cab.unit, kWordField);
  const std::string ref = Text(cab.ref_system, kWordField);
  // On failure `srs_` stays empty and `GetSpatialRef` returns null.
  SpatialReferenceOf(ref, unit, srs_);
  // Set past the persistent-metadata layer: they come from the header, never from a
  // side file, and are never written to one.
  const struct { const char* key; std::string value; } items[] = {
      {"DESCRIPTION", Text(cab.description, kTextField)},
      {"DATE", Text(cab.date, kTextField)},
      {"SENSOR", Text(cab.sensor, kWordField)},
      {"REFERENCE_SYSTEM", ref},
      {"COORDINATE_TYPE", Text(cab.coord_type, kWordField)},
      {"UNIT", unit}};
  for (const auto& item : items) GDALDataset::SetMetadataItem(item.key, item.value.c_str());
  // Each band lives in its own file.
  GDALDataset::SetMetadataItem("INTERLEAVE", "BAND", "IMAGE_STRUCTURE");
  return kOk;
}

int Identify(GDALOpenInfo* info) {
  // Only local files are taken, matching the driver's VIRTUALIO "NO".
  if (!info->fpL || STARTS_WITH(info->pszFilename, "/vsi")) return 0;
  // `EQUAL` ignores case, so ".imx" also matches.
  if (EQUAL(CPLGetExtension(info->pszFilename), "IMX")) return 1;
  if (info->nHeaderBytes == 0) return 0;
  // Any other name: the first keyword is "Version" and the second line's is "Datos_Imagen".
  const std::string head(reinterpret_cast<const char*>(info->pabyHeader), info->nHeaderBytes);
  const std::string upper = UpperAscii(head);
  const std::size_t start = upper.find_first_not_of(" \t\r\n");
  // Uppercasing makes the check case-blind: "  version 1.0\n  Datos_Imagen ..." passes.
  if (start == std::string::npos || upper.compare(start, 7, "VERSION") != 0) return 0;
  const std::size_t line = upper.find('\n', start);
  if (line == std::string::npos) return 0;
  const std::size_t next = upper.find_first_not_of(" \t\r\n", line);
  return next != std::string::npos && upper.compare(next, 12, "DATOS_IMAGEN") == 0;
}

GDALDataset* ImxDataset::Open(GDALOpenInfo* info) {
  if (!Identify(info)) return nullptr;
  if (info->eAccess == GA_Update) {
    CPLError(CE_Failure, CPLE_NotSupported,
             "%s: KEL images are opened read-only; write a new one with -of KELIMX",
             info->pszFilename);
    return nullptr;
  }
  const std::string path = AbsolutePath(info->pszFilename);
  ImgPtr img(SetMemImg());
  if (!img) {
    ReportKelError(CE_Failure, kErrBufferMemory, info->pszFilename);
    return nullptr;
  }
  ClearErrorDetail();
  // The absolute path gives the loader a directory part; detail was cleared so only this load's
  // detail is reported.
  if (const int code = CargaImg(img.get(), path.c_str())) {
    ReportKelError(CE_Failure, code, info->pszFilename);
    return nullptr;
  }
  const CabRecord& cab = *img->cab;
  // Checked before `Load`, so the raw band's `int` line offset fits.
  const int64_t row_bytes =
      static_cast<int64_t>(cab.columns) * BytesPerPixel(FieldText(cab.data_type, kWordField));
  if (!GDALCheckDatasetDimensions(cab.columns, cab.rows) || row_bytes > INT_MAX) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: an image of %d x %d pixels cannot be opened",
             info->pszFilename, cab.columns, cab.rows);
    return nullptr;
  }
  auto ds = std::make_unique<ImxDataset>();
  if (const int code = ds->Load(*img)) {
    ReportKelError(CE_Failure, code, info->pszFilename);
    return nullptr;
  }
  // Needs band 1, which `Load` has just created.
  if (cab.band_count == 1) AttachPalette(*img, *ds->GetRasterBand(1), ds->files_);
  ds->SetDescription(info->pszFilename);
  // Reads any auxiliary XML and sets up overviews under the dataset's own name.
  ds->TryLoadXML();
  ds->oOvManager.Initialize(ds.get(), info->pszFilename);
  return ds.release();
}

}  // namespace

void RegisterImxDriver() {
  if (GDALGetDriverByName(kDriverName)) return;
  auto* driver = new GDALDriver();
  driver->SetDescription(kDriverName);
  driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME, "KEL image (IMX header and raw band files)");
  driver->SetMetadataItem(GDAL_DMD_EXTENSION, "IMX");
  driver->SetMetadataItem(GDAL_DMD_CREATIONDATATYPES, "Byte Int16 Float32");
  // Matches `Identify`, which refuses /vsi paths.
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "NO");
  driver->pfnIdentify = Identify;
  driver->pfnOpen = ImxDataset::Open;
  driver->pfnCreate = CreateImx;
  GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace kel::gdal
