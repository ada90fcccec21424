// Output sets, whole bands and the back-mapped sampling loop shared by the warps.
#include "warpout.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "kel/bandbuf.h"
#include "kel/errors.h"
#include "kel/fit.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {

// Builds the output header as a copy of the source's, with no open files and blank names. Entry 0
// holds the header path and entries 1..band_count the band paths. Any written path that SameFile
// matches with a read path is refused with kErrOpenBandWrite. Finally the band files, but not the
// header, are claimed through ClaimImageOutput.
int WarpOutput::Prepare(const ImgRecord& source, const char* header_path, int band_count,
                        const std::vector<std::string>& inputs, bool copy_void) {
  if (!header_path) return kErrFileName;
  if (const int code = NomOk(header_path)) return code;
  char prefix[kPathField];
  if (const int code = ExtPrefi(header_path, prefix)) return code;
  header_path_ = header_path;
  cab_ = std::make_unique<CabRecord>(*source.cab);
  CabRecord& cab = *cab_;
  // The copy must not carry the source's file handles or names into the new header.
  for (auto& f : cab.files) f = nullptr;
  for (auto& name : cab.file_names) name[0] = '\0';
  if (const int code = CopyPath(cab.file_names[0], header_path_)) return code;
  cab.band_count = band_count;
  bands_.clear();
  // Indexed by band number from 1, so slot 0 is unused.
  void_.assign(kBandSlots, 0);
  const std::string directory(DirectoryPart(header_path_));
  for (int b = 1; b <= band_count; ++b) {
    // A band the source marks VOID has no file to copy and stays VOID.
    const bool is_void = copy_void && source.void_band[b];
    void_[static_cast<std::size_t>(b)] = is_void ? 1 : 0;
    const std::string path =
        is_void ? directory + "VOID.RAW" : std::string(prefix) + std::to_string(b) + ".RAW";
    if (const int code = CopyPath(cab.file_names[b], path)) return code;
    bands_.push_back(path);
  }
  // Every file this run reads: the source header and bands, and the extra inputs.
  std::vector<std::string> read{std::string(FieldText(source.cab->file_names[0], kPathField))};
  // Loops over the source's own band count, which may differ from band_count; VOID source bands
  // have no file to read.
  for (int b = 1; b <= source.cab->band_count; ++b) {
    if (!source.void_band[b]) read.emplace_back(FieldText(source.cab->file_names[b], kPathField));
  }
  read.insert(read.end(), inputs.begin(), inputs.end());
  std::vector<std::string> written{header_path_};
  for (int b = 1; b <= band_count; ++b) {
    if (!is_void(b)) written.push_back(bands_[static_cast<std::size_t>(b - 1)]);
  }
  for (const auto& w : written) {
    for (const auto& r : read) {
      // Empty names are skipped, so a blank source entry matches nothing.
      if (!r.empty() && SameFile(w, r)) {
        SetErrorDetail("la salida " + w + " es el fichero de entrada " + r);
        return kErrOpenBandWrite;
      }
    }
  }
  // Drops the header, which is entry 0 of written.
  std::vector<std::string> claimed(written.begin() + 1, written.end());
  return ClaimImageOutput(files_, header_path_, claimed, &source);
}

// Must follow the writing of every band through files(). The header goes to the temporary path
// that AddHeader returns, and an empty path gives kErrOpenHeader. Only then is the whole set put
// in place.
int WarpOutput::Commit() {
  const std::string temp = files_.AddHeader(header_path_);
  if (temp.empty()) return kErrOpenHeader;
  if (const int code = CreaCab(cab_.get(), temp.c_str())) return code;
  return files_.Commit();
}

// Sizes data to BandFileBytes of the header and opens the band by its file name, so the position
// of an already open handle does not matter. Zero bytes skips the read.
int ReadWholeBand(const ImgRecord& img, int band, LargeVector<unsigned char>& data) {
  const CabRecord& cab = *img.cab;
  const int64_t bytes = BandFileBytes(cab);
  data.resize(static_cast<std::size_t>(bytes));
  File file = OpenForReading(FieldText(cab.file_names[band], kPathField));
  if (!file) {
    SetErrorDetail("banda " + std::to_string(band) + ": " +
                   std::string(FieldText(cab.file_names[band], kPathField)));
    return kErrOpenBandRead;
  }
  if (bytes > 0 && !ReadFullyAt(file.get(), data.data(), static_cast<std::size_t>(bytes), 0)) {
    return kErrReadFileData;
  }
  return kOk;
}

namespace {

// Copies the indexed source elements of type T into the row; a negative index writes T{0}.
template <class T>
void Gather(const unsigned char* source, const int64_t* indices, int64_t n, unsigned char* row) {
  const T* s = reinterpret_cast<const T*>(source);
  T* o = reinterpret_cast<T*>(row);
  for (int64_t k = 0; k < n; ++k) o[k] = indices[k] < 0 ? T{0} : s[indices[k]];
}

// Like Gather, but for indices kept between passes, where UINT32_MAX marks a pixel with no source.
template <class T>
void GatherStored(const unsigned char* source, const uint32_t* indices, int64_t n,
                  unsigned char* row) {
  const T* s = reinterpret_cast<const T*>(source);
  T* o = reinterpret_cast<T*>(row);
  for (int64_t k = 0; k < n; ++k) o[k] = indices[k] == UINT32_MAX ? T{0} : s[indices[k]];
}

}  // namespace

// The element size from the data type must be 1, 2 or 4 bytes. Each non-VOID band is read whole,
// its output file is created through out.files(), and the file is filled row by row, top first.
// When indices are kept, the first band's pass calls map and stores them, and later passes only
// gather. Any failure returns before Commit.
int WriteMappedBands(ImgRecord& img, int64_t columns_out, int64_t rows_out, const RowMapper& map,
                     WarpOutput& out) {
  const CabRecord& cab = *img.cab;
  const int bytes = BytesPerPixel(FieldText(cab.data_type, kWordField));
  if (bytes != 1 && bytes != 2 && bytes != 4) return kErrDataTypeField;
  std::vector<int> bands;
  for (int b = 1; b <= cab.band_count; ++b) {
    if (!out.is_void(b)) bands.push_back(b);
  }
  // One whole source band at a time: the back-mapping reaches anywhere in it.
  LargeVector<unsigned char> source;
  source.reserve(static_cast<std::size_t>(BandFileBytes(cab)));
  std::vector<int64_t> indices(static_cast<std::size_t>(columns_out));
  std::vector<unsigned char> row(static_cast<std::size_t>(columns_out) * bytes);
  const int64_t out_pixels = columns_out * rows_out;
  const int64_t source_pixels = static_cast<int64_t>(cab.columns) * cab.rows;
  // Indices are kept only when there are two or more bands, every source index fits below the
  // UINT32_MAX marker, and there are at most 2^26 output pixels, that is 256 MiB of uint32_t.
  const bool keep = bands.size() > 1 && source_pixels < UINT32_MAX &&
                    out_pixels <= (int64_t{1} << 26);
  LargeVector<uint32_t> stored;
  if (keep) stored.resize(static_cast<std::size_t>(out_pixels));

  ProgressReporter progress(img.progress_wnd, &img.progress);
  // Progress counts pixels over all bands: a 3 x 5 output with two bands totals 30.
  const int64_t total = out_pixels * static_cast<int64_t>(bands.size());
  int64_t done = 0;
  for (std::size_t pass = 0; pass < bands.size(); ++pass) {
    const int b = bands[pass];
    if (const int code = ReadWholeBand(img, b, source)) return code;
    File file = out.files().Create(out.band_path(b));
    if (!file) {
      SetErrorDetail(out.band_path(b));
      return kErrOpenBandWrite;
    }
    // A 1 MiB buffer for the row writes.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    for (int64_t r = 0; r < rows_out; ++r) {
      // Checked before each row, so a cancel stops between rows.
      if (!progress.Step(done, total)) return kErrInterrupted;
      if (keep && pass > 0) {
        const uint32_t* s = stored.data() + r * columns_out;
        if (bytes == 1) GatherStored<uint8_t>(source.data(), s, columns_out, row.data());
        if (bytes == 2) GatherStored<int16_t>(source.data(), s, columns_out, row.data());
        // Four-byte elements are moved as uint32_t bits, whatever their data type.
        if (bytes == 4) GatherStored<uint32_t>(source.data(), s, columns_out, row.data());
      } else {
        if (const int code = map(r, indices.data())) return code;
        if (keep) {
          uint32_t* s = stored.data() + r * columns_out;
          for (int64_t k = 0; k < columns_out; ++k) {
            s[k] = indices[k] < 0 ? UINT32_MAX : static_cast<uint32_t>(indices[k]);
          }
        }
        if (bytes == 1) Gather<uint8_t>(source.data(), indices.data(), columns_out, row.data());
        if (bytes == 2) Gather<int16_t>(source.data(), indices.data(), columns_out, row.data());
        if (bytes == 4) Gather<uint32_t>(source.data(), indices.data(), columns_out, row.data());
      }
      if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size()) return kErrWriteFile;
      done += columns_out;
    }
    if (!CloseChecked(file)) return kErrCloseFile;
  }
  // The final step reports completion before the set is committed.
  if (!progress.Step(total, total)) return kErrInterrupted;
  return out.Commit();
}

// Degree 1, 2 or 3 gives 3, 6 or 10 terms; any other degree gives 0 terms and a value of 0. Each
// coefficient is divided by its kFitScale entry once, here.
Polynomial::Polynomial(const double* stored, int degree) {
  terms = degree == 1 ? 3 : degree == 2 ? 6 : degree == 3 ? 10 : 0;
  for (int k = 0; k < terms; ++k) c[k] = stored[k] / kFitScale[k];
}

double Polynomial::operator()(double u, double v) const {
  // The terms are in the order 1, u, v, u², uv, v², u³, u²v, uv², v³, so degree 1 evaluates c0 +
  // c1 u + c2 v.
  const double t[10] = {1, u, v, u * u, u * v, v * v, u * u * u, u * u * v, u * v * v, v * v * v};
  double value = 0;
  for (int k = 0; k < terms; ++k) value += c[k] * t[k];
  return value;
}

}  // namespace kel
