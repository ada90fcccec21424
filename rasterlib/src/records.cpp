// Allocation, release and reset of header and image records.
#include <cstdlib>
#include <cstring>

#include "kel/image.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/vocabulary.h"
#include "records.h"

namespace kel {

// Zeroes the band-open flags and the per-load counters and progress only; no band file is closed
// here, and statistics, histogram buffers and header are left as they are.
void ResetImageState(ImgRecord& img) {
  std::memset(img.band_open, 0, sizeof img.band_open);
  img.hist_band = 0;
  img.stats_done = 0;
  img.pca_done = 0;
  img.pc_count = 0;
  img.tasscap_done = 0;
  img.progress = 0;
}

// Each per-band array is cleared for kBandSlots floats and each matrix for kMatrixSlots floats, so
// the fields must be at least that large; all-zero bytes read back as 0.0f.
void ClearStatistics(ImgRecord& img) {
  for (float* a : {img.mean, img.std_dev, img.minimum, img.maximum, img.eigenvalues}) {
    std::memset(a, 0, sizeof(float) * kBandSlots);
  }
  for (float* m : {img.covariance, img.correlation, img.eigenvectors}) {
    std::memset(m, 0, sizeof(float) * kMatrixSlots);
  }
}

namespace {

// The pointers are nulled after freeing, so a later call, such as FreeMemImg after DescargaImg,
// frees null pointers, which std::free ignores.
void ReleaseHistogram(ImgRecord& img) {
  std::free(img.hist_values);
  std::free(img.hist_counts);
  img.hist_values = nullptr;
  img.hist_counts = nullptr;
  img.hist_classes = 0;
  img.hist_band = 0;
}

// Every slot is passed to CloseBandFile, open or not, and its false result on a failed close is
// ignored.
void CloseAllBands(ImgRecord& img) {
  for (int b = 0; b < kBandSlots; ++b) CloseBandFile(img, b);
}

// The header of an unloaded image: empty texts and the undefined words.
void ResetHeader(CabRecord& cab) {
  for (auto& name : cab.file_names) name[0] = '\0';
  cab.version[0] = cab.description[0] = cab.date[0] = '\0';
  cab.columns = cab.rows = cab.band_count = 0;
  cab.min_x = cab.max_x = cab.min_y = cab.max_y = cab.cell_x = cab.cell_y = 0.0;
  // Each undefined word is copied through CopyField bounded by kWordField.
  CopyField(cab.sensor, kWordField, "SNDEF");
  CopyField(cab.ref_system, kWordField, "RNDEF");
  CopyField(cab.unit, kWordField, "UNDEF");
  CopyField(cab.data_type, kWordField, "VNDEF");
  CopyField(cab.coord_type, kWordField, "CNDEF");
}

}  // namespace
}  // namespace kel

using namespace kel;

// calloc zeroes the record, so every file pointer starts null and every text empty; the undefined
// header words are set only by SetMemImg's ResetHeader. Returns null when allocation fails.
extern "C" CabRecord* SetMemCab(void) {
  return static_cast<CabRecord*>(std::calloc(1, sizeof(CabRecord)));
}

// Accepts null. Every non-null file in cab->files is closed before the record is freed, and kOk is
// returned in every case.
extern "C" int FreeMemCab(CabRecord* cab) {
  if (cab) {
    for (auto*& f : cab->files) {
      if (f) std::fclose(f);
      f = nullptr;
    }
  }
  std::free(cab);
  return kOk;
}

// Either both records are allocated or neither: if the header record fails, the image record is
// freed and null is returned.
extern "C" ImgRecord* SetMemImg(void) {
  auto* img = static_cast<ImgRecord*>(std::calloc(1, sizeof(ImgRecord)));
  if (!img) return nullptr;
  img->cab = SetMemCab();
  if (!img->cab) {
    std::free(img);
    return nullptr;
  }
  ResetHeader(*img->cab);
  return img;
}

// Band files and histogram buffers are released while img->cab is still allocated; only then are
// the header and the image record freed.
extern "C" int FreeMemImg(ImgRecord* img) {
  if (!img) return kOk;
  CloseAllBands(*img);
  ReleaseHistogram(*img);
  FreeMemCab(img->cab);
  std::free(img);
  return kOk;
}

// Unloading keeps the image and header records allocated for reuse. An image that is not loaded
// returns kErrImgNotLoaded, so a second unload reports that error.
extern "C" int DescargaImg(ImgRecord* img) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  ReleaseHistogram(*img);
  ResetHeader(*img->cab);
  img->prefix[0] = '\0';
  img->palette_path[0] = '\0';
  img->pca_done = 0;
  img->stats_done = 0;
  img->loaded = 0;
  img->progress = 0;
  ClearStatistics(*img);
  CloseAllBands(*img);
  return kOk;
}

// A palette exists only for single-band images. Its path is the image prefix with ".pal" appended,
// so a prefix x gives x.pal, and the result is kOk exactly when that file opens for reading.
extern "C" int HayPal(ImgRecord* img) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (img->cab->band_count != 1) return kErrWithoutPalette;
  const std::string palette = std::string(FieldText(img->prefix, kPathField)) + ".pal";
  return OpenForReading(palette) ? kOk : kErrWithoutPalette;
}
