// KELIMX, write side: a new image whose band files are written through GDAL's raw band
// machinery into hidden temporaries, and whose header (written by KEL's header writer),
// palette and bands are put in place together when the dataset is closed.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers.h"
#include "kel/enhance.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "rawdataset.h"
#include "srs.h"

namespace kel::gdal {
namespace {

// Lets a `unique_ptr` release a header record from `SetMemCab` through `FreeMemCab`, so each early
// return in `WriteFiles` still frees it.
struct CabDeleter {
  void operator()(CabRecord* cab) const { FreeMemCab(cab); }
};

// The header's data type word, kept in step with `StoredType`: `GDT_UInt16` or `GDT_Float64`, for
// instance, are named REAL because they are stored as `Float32`.
const char* TypeWord(GDALDataType type) {
  switch (type) {
    case GDT_Byte: return "BYTE";
    case GDT_Int16: return "INTEGER";
    default: return "REAL";
  }
}

GDALDataType StoredType(GDALDataType type) {
  return type == GDT_Byte || type == GDT_Int16 ? type : GDT_Float32;
}

// The image being created. Its bands are raw bands on temporary files held by `files_`, and
// nothing reaches the final names until the destructor runs `Finish`.
class NewImxDataset final : public RawDataset {
 public:
  NewImxDataset(std::string header, std::string prefix, std::unique_ptr<OutputFiles> files,
                GDALDataType type)
      : header_(std::move(header)), prefix_(std::move(prefix)), files_(std::move(files)),
        type_(type) {
    // Everything the image keeps goes into its header and palette, never into a side file.
    nPamFlags |= GPF_DISABLED;
  }
  // Cached blocks must reach the band files before `Finish` flushes their handles and commits.
  // `finished_` keeps `Finish` from running twice, and `CreateImx` sets it early when setup
  // failed.
  ~NewImxDataset() override {
    NewImxDataset::FlushCache(true);
    Finish();
  }

  // Before a valid `SetGeoTransform` this copies the default `{0, 1, 0, 0, 0, -1}` and reports
  // failure.
  CPLErr GetGeoTransform(double* transform) override {
    std::memcpy(transform, transform_, sizeof transform_);
    return has_transform_ ? CE_None : CE_Failure;
  }
  CPLErr SetGeoTransform(double* transform) override {
    // Only north-up grids are kept: no rotation terms, positive cell width, negative cell height.
    // `{500000, 30, 0, 4400000, 0, -30}` passes, while a south-up `transform[5] = 30` is refused;
    // the `!(x > 0)` form also refuses NaN.
    if (transform[2] != 0 || transform[4] != 0 || !(transform[1] > 0) || !(transform[5] < 0)) {
      CPLError(CE_Failure, CPLE_NotSupported,
               "%s: a KEL image is north-up with square-to-the-axes cells; this geotransform "
               "is rotated or flipped",
               header_.c_str());
      return CE_Failure;
    }
    std::memcpy(transform_, transform, sizeof transform_);
    has_transform_ = true;
    return CE_None;
  }
  const OGRSpatialReference* GetSpatialRef() const override {
    return srs_.IsEmpty() ? nullptr : &srs_;
  }
  // A null reference leaves `srs_` empty, which `HeaderReferenceOf` turns into RNDEF, CNDEF,
  // PIXEL.
  CPLErr SetSpatialRef(const OGRSpatialReference* srs) override {
    srs_.Clear();
    if (srs) srs_ = *srs;
    return CE_None;
  }

 private:
  int FillHeader(CabRecord& cab);
  int WriteFiles();
  // On any nonzero KEL code from `WriteFiles`, `files_` is told to `RemoveAll` before the error is
  // reported against the header path.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (const int code = WriteFiles()) {
      files_->RemoveAll();
      ReportKelError(CE_Failure, code, header_);
    }
  }

  std::string header_;
  std::string prefix_;
  std::unique_ptr<OutputFiles> files_;
  GDALDataType type_;
  // With `has_transform_` false, `FillHeader` ignores these values and writes a pixel extent.
  double transform_[6] = {0, 1, 0, 0, 0, -1};
  bool has_transform_ = false;
  OGRSpatialReference srs_;
  bool finished_ = false;

  friend GDALDataset* kel::gdal::CreateImx(const char*, int, int, int, GDALDataType, char**);
};

// A metadata word fits a header field when it is a single token short enough for it.
std::string MetadataText(GDALDataset& ds, const char* key, std::size_t field) {
  const char* value = ds.GetMetadataItem(key);
  if (!value) return {};
  std::string text(TrimBlanks(value));
  // Line breaks become blanks so the value cannot spill onto another header line.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // At most `field - 3` characters are kept; a field of 40, for example, keeps 37.
  if (text.size() + 3 > field) text.resize(field - 3);
  return text;
}

// Returns the first nonzero code from `CopyPath`, else `kOk`; metadata missing from the dataset
// leaves empty fields.
int NewImxDataset::FillHeader(CabRecord& cab) {
  const std::string description = MetadataText(*this, "DESCRIPTION", kTextField);
  const std::string date = MetadataText(*this, "DATE", kTextField);
  std::string sensor = UpperAscii(MetadataText(*this, "SENSOR", kWordField));
  CopyField(cab.version, kVersionField, "1.0");
  CopyField(cab.description, kTextField, description);
  CopyField(cab.date, kTextField, date);
  CopyField(cab.data_type, kWordField, TypeWord(type_));
  cab.columns = nRasterXSize;
  cab.rows = nRasterYSize;
  cab.band_count = nBands;
  // The source's sensor when it is one of KEL's and fits the band count.
  if (sensor.empty() || !CopyField(cab.sensor, kWordField, sensor) ||
      NomSensorOk(cab.sensor) != kOk || NumBanOk(cab.sensor, nBands) != kOk) {
    // SNDEF replaces an empty, overlong or unknown sensor, or one whose band count differs.
    CopyField(cab.sensor, kWordField, "SNDEF");
  }
  HeaderReference ref = HeaderReferenceOf(srs_);
  // Without a geotransform the coordinates are pixel ones, so a spatial reference set on its own
  // is dropped in favour of RNDEF, CNDEF, PIXEL.
  if (!has_transform_) ref = HeaderReference{};
  CopyField(cab.ref_system, kWordField, ref.ref_system);
  CopyField(cab.coord_type, kWordField, ref.coord_type);
  CopyField(cab.unit, kWordField, ref.unit);
  if (has_transform_) {
    // Origin 500000, 4400000 with 30-unit cells on 100 × 50 pixels gives x 500000 to 503000 and y
    // 4398500 to 4400000.
    cab.min_x = transform_[0];
    cab.max_x = transform_[0] + transform_[1] * nRasterXSize;
    cab.max_y = transform_[3];
    cab.min_y = transform_[3] + transform_[5] * nRasterYSize;
  } else {
    // A pixel extent, so each cell below comes out as 1 × 1.
    cab.min_x = 0;
    cab.max_x = nRasterXSize;
    cab.min_y = 0;
    cab.max_y = nRasterYSize;
  }
  // With the example above, (503000 − 500000) / 100 = 30 and (4400000 − 4398500) / 50 = 30.
  cab.cell_x = (cab.max_x - cab.min_x) / nRasterXSize;
  cab.cell_y = (cab.max_y - cab.min_y) / nRasterYSize;
  // Entry 0 is the header; entry b is band b's file, the same name `CreateImx` claimed for it.
  if (const int code = CopyPath(cab.file_names[0], header_)) return code;
  for (int b = 1; b <= nBands; ++b) {
    if (const int code = CopyPath(cab.file_names[b], prefix_ + std::to_string(b) + ".RAW")) {
      return code;
    }
  }
  return kOk;
}

// The order matters. Fill the record, write the palette, flush the bands, write the header into
// its temporary, then commit. Any nonzero return leaves `Finish` to remove everything.
int NewImxDataset::WriteFiles() {
  std::unique_ptr<CabRecord, CabDeleter> cab(SetMemCab());
  if (!cab) return kErrBufferMemory;
  if (const int code = FillHeader(*cab)) return code;
  // The palette of a one-band image with a colour table, as KEL finds it: prefix + ".pal".
  if (nBands == 1) {
    if (GDALColorTable* table = GetRasterBand(1)->GetColorTable()) {
      Palette palette{};
      // At most 256 entries are copied; missing entries stay black from the value-initialised
      // palette, and alpha is dropped.
      for (int e = 0; e < 256 && e < table->GetColorEntryCount(); ++e) {
        const GDALColorEntry* c = table->GetColorEntry(e);
        palette.entries[e] = {static_cast<uint8_t>(c->c1), static_cast<uint8_t>(c->c2),
                              static_cast<uint8_t>(c->c3)};
      }
      File pal = files_->Create(prefix_ + ".pal");
      if (!pal) return kErrOpenBandWrite;
      const std::string bytes = PaletteBytes(palette);
      if (!WriteFully(pal.get(), bytes.data(), bytes.size())) return kErrWriteFile;
      if (!CloseChecked(pal)) return kErrCloseFile;
    }
  }
  for (int b = 1; b <= nBands; ++b) {
    auto* band = static_cast<RawRasterBand*>(GetRasterBand(b));
    // Each band's temporary must hold every written pixel before `Commit`.
    if (VSIFFlushL(band->GetFPL()) != 0) return kErrWriteFile;
  }
  const std::string temp = files_->AddHeader(header_);
  if (temp.empty()) return kErrOpenHeader;
  // Clears old detail so `ReportKelError` shows only what `CreaCab` left.
  ClearErrorDetail();
  if (const int code = CreaCab(cab.get(), temp.c_str())) return code;
  return files_->Commit();
}

}  // namespace

// Creation options are ignored.
GDALDataset* CreateImx(const char* name, int columns, int rows, int bands, GDALDataType type,
                       char**) {
  if (bands < 1 || bands > kMaxBands) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: a KEL image has 1 to %d bands, not %d", name,
             kMaxBands, bands);
    return nullptr;
  }
  const std::string header = AbsolutePath(name);
  ClearErrorDetail();
  if (const int code = NomOk(header.c_str())) {
    SetErrorDetail("a KEL image header is named NAME.IMX, at most 8 characters before the dot");
    ReportKelError(CE_Failure, code, name);
    return nullptr;
  }
  char prefix[kPathField];
  // Band files are named from this prefix: band 2 is the prefix followed by "2.RAW".
  if (const int code = ExtPrefi(header.c_str(), prefix)) {
    ReportKelError(CE_Failure, code, name);
    return nullptr;
  }
  std::vector<std::string> band_paths;
  for (int b = 1; b <= bands; ++b) band_paths.push_back(prefix + std::to_string(b) + ".RAW");
  auto files = std::make_unique<OutputFiles>();
  // The header and every band name are claimed before any data is written.
  if (const int code = ClaimImageOutput(*files, header, band_paths, nullptr)) {
    ReportKelError(CE_Failure, code, name);
    return nullptr;
  }
  const GDALDataType stored = StoredType(type);
  const int bytes = GDALGetDataTypeSizeBytes(stored);
  // A raw band's line offset is an `int`. 600 million `Float32` columns make 2.4e9 bytes, over
  // `INT32_MAX`, and are refused.
  if (static_cast<int64_t>(columns) * bytes > INT32_MAX) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: rows of %d pixels are too long", name, columns);
    return nullptr;
  }
  auto ds = std::make_unique<NewImxDataset>(header, prefix, std::move(files), stored);
  ds->nRasterXSize = columns;
  ds->nRasterYSize = rows;
  // Update access lets GDAL write blocks into the bands.
  ds->eAccess = GA_Update;
  // Computed in 64 bits so `columns * rows * bytes` cannot overflow an `int`.
  const vsi_l_offset band_bytes = static_cast<vsi_l_offset>(columns) * rows * bytes;
  for (int b = 1; b <= bands; ++b) {
    // An empty temporary path means `files_` could not add the band.
    const std::string temp = ds->files_->Add(band_paths[b - 1]);
    VSILFILE* fp = temp.empty() ? nullptr : VSIFOpenL(temp.c_str(), "wb+");
    // Full size from the start: pixels never written read as zeros.
    if (!fp || VSIFTruncateL(fp, band_bytes) != 0) {
      if (fp) VSIFCloseL(fp);
      // Keeps the destructor from writing a header for a partial image; the bands already set
      // still own and close their files.
      ds->finished_ = true;
      ReportKelError(CE_Failure, kErrOpenBandWrite, band_paths[b - 1]);
      return nullptr;
    }
    // Pixels of one band are packed row after row from offset 0, little-endian, and the band
    // closes `fp` itself.
    ds->SetBand(b, new RawRasterBand(ds.get(), b, fp, 0, bytes, bytes * columns, stored,
                                     RawRasterBand::ByteOrder::ORDER_LITTLE_ENDIAN,
                                     RawRasterBand::OwnFP::YES));
  }
  ds->SetDescription(name);
  return ds.release();
}

}  // namespace kel::gdal
