// Opening and closing band files, and reading single pixels.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "bandfiles.h"
#include "kel/errors.h"
#include "kel/bandbuf.h"
#include "kel/files.h"
#include "kel/stream.h"
#include "kel/vocabulary.h"
#include "records.h"

namespace kel {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// Maps each band stream opened for reading to the device and inode of its file, under a mutex. A
// path can then be matched however it is spelled.
struct ReaderRegistry {
  std::mutex mutex;
  std::map<std::FILE*, FileId> readers;
};

ReaderRegistry& Registry() {
  // Built on first use and shared by all images in the process.
  static ReaderRegistry registry;
  return registry;
}

bool ValidBand(const ImgRecord& img, int band) {
  return band >= 1 && band <= img.cab->band_count;
}

}  // namespace

void RememberReader(std::FILE* file) {
  struct stat st {};
  // A stream whose file cannot be examined is not recorded.
  if (!file || ::fstat(::fileno(file), &st) != 0) return;
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  r.readers[file] = {st.st_dev, st.st_ino};
}

void ForgetReader(std::FILE* file) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  r.readers.erase(file);
}

// A path that does not exist gives false. Otherwise every recorded reader is compared by device
// and inode.
bool IsOpenForReading(std::string_view path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  for (const auto& [file, id] : r.readers) {
    if (id == FileId{st.st_dev, st.st_ino}) return true;
  }
  return false;
}

// Forgets the stream before closing it. The band is marked closed even when no stream was open,
// and the result of the checked close is returned.
bool CloseBandFile(ImgRecord& img, int band) {
  std::FILE*& f = img.cab->files[band];
  bool ok = true;
  if (f) {
    ForgetReader(f);
    File owned(f);
    ok = CloseChecked(owned);
    f = nullptr;
  }
  img.band_open[band] = 0;
  return ok;
}

}  // namespace kel

using namespace kel;

static int AbreBanBody(ImgRecord* img, int band, char mode) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!ValidBand(*img, band)) return kErrBandRange;
  if (mode != KEL_MODE_READ && mode != KEL_MODE_WRITE && mode != KEL_MODE_READ_WRITE) {
    return kErrBadParameters;
  }
  // An open band is closed before it is reopened, in any mode.
  if (img->band_open[band] && !CloseBandFile(*img, band)) return kErrCloseFile;
  const std::string_view path = FieldText(img->cab->file_names[band], kPathField);
  File file;
  int failure = kOk;
  switch (mode) {
    case KEL_MODE_READ:
      file = OpenForReading(path);
      failure = kErrOpenBandRead;
      break;
    case KEL_MODE_WRITE:
      // Creating a file empties it: never one that an image is reading.
      if (IsOpenForReading(path)) return kErrOpenBandWrite;
      file = OpenForWriting(path, "wb");
      failure = kErrOpenBandWrite;
      break;
    default:
      // Opening for read-write also truncates the file, so it gets the same refusal as writing.
      if (IsOpenForReading(path)) return kErrOpenBandRW;
      file = OpenForWriting(path, "w+b");
      failure = kErrOpenBandRW;
      break;
  }
  if (!file) return failure;
  // Only read streams are registered, because they are the ones that writes must not empty.
  if (mode == KEL_MODE_READ) RememberReader(file.get());
  img->cab->files[band] = file.release();
  img->band_open[band] = 1;
  return kOk;
}

extern "C" int AbreBan(ImgRecord* img, int band, char mode) {
  return Guarded([&] { return AbreBanBody(img, band, mode); });
}

static int CierraBanBody(ImgRecord* img, int band) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!ValidBand(*img, band)) return kErrBandRange;
  return CloseBandFile(*img, band) ? kOk : kErrCloseFile;
}

extern "C" int CierraBan(ImgRecord* img, int band) {
  return Guarded([&] { return CierraBanBody(img, band); });
}

static int LeePixBody(ImgRecord* img, int band, int col, int row, float* value) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!ValidBand(*img, band)) return kErrBandRange;
  if (!value) return kErrBadParameters;
  *value = 0;
  const CabRecord& cab = *img->cab;
  if (col < 0 || row < 0 || col >= cab.columns || row >= cab.rows) return kErrImgOverflow;
  PixelType type;
  if (!PixelTypeFromName(FieldText(cab.data_type, kWordField), type)) return kErrDataTypeField;
  std::FILE* f = cab.files[band];
  if (!img->band_open[band] || !f) return kErrSearchingBand;
  const int bytes = PixelBytes(type);
  const int64_t index = static_cast<int64_t>(row) * cab.columns + col;
  // Four bytes is the size of the largest pixel type.
  unsigned char element[4];
  // Element offset in the band. For example, row 2, column 3, 10 columns and INTEGER give (20 + 3)
  // * 2 = 46.
  if (::fseeko(f, static_cast<off_t>(index * bytes), SEEK_SET) != 0 ||
      std::fread(element, static_cast<std::size_t>(bytes), 1, f) != 1) {
    // Clears the end-of-file and error flags, so later reads on the shared stream are not blocked.
    std::clearerr(f);
    return kErrSearchingBand;
  }
  ElementsToFloat(element, type, 1, value);
  return kOk;
}

extern "C" int LeePix(ImgRecord* img, int band, int col, int row, float* value) {
  return Guarded([&] { return LeePixBody(img, band, col, row, value); });
}
