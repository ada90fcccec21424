// New images made from a loaded one.
#include "derived.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bandfiles.h"
#include "kel/errors.h"
#include "records.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {

namespace {

// The band files of the header at `header_path` as it stands on disk (none when there is
// no such header); false when a header is there but cannot be read.
bool ExistingBandFiles(const std::string& header_path, std::vector<std::string>& bands) {
  bands.clear();
  std::error_code ec;
  if (!std::filesystem::exists(ResolveForReading(header_path), ec)) return true;
  auto cab = std::make_unique<CabRecord>();
  if (LeeCab(cab.get(), header_path.c_str()) != kOk) return false;
  for (int b = 1; b <= cab->band_count; ++b) {
    bands.emplace_back(FieldText(cab->file_names[b], kPathField));
  }
  return true;
}

bool IsAmong(const std::string& path, const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(),
                     [&](const std::string& f) { return SameFile(path, f); });
}

// The header that a band file "PREFIX<digits>.RAW" may belong to besides the one being
// written: the existing header whose prefix takes some of the digits ("X11.RAW" is band 1
// of "X1.IMX"). "" when none is found.
std::string OtherOwner(const std::string& band_path) {
  const std::string_view name = FileNamePart(band_path);
  if (name.size() <= 4) return {};
  const std::string_view stem = name.substr(0, name.size() - 4);
  std::size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  const std::string directory(DirectoryPart(band_path));
  std::error_code ec;
  for (std::size_t cut = stem.size() - 1; cut > digits; --cut) {
    const std::string header = directory + std::string(stem.substr(0, cut)) + ".IMX";
    if (std::filesystem::exists(ResolveForReading(header), ec)) {
      return ResolveForReading(header).string();
    }
  }
  return {};
}

// The band of `img` that `path` is (0 for none).
int InputBandOf(const ImgRecord& img, std::string_view path) {
  for (int b = 1; b <= img.cab->band_count; ++b) {
    if (SameFile(path, FieldText(img.cab->file_names[b], kPathField))) return b;
  }
  return 0;
}

}  // namespace

int DerivedImage::Prepare(const ImgRecord& source, const char* header_path, int band_count,
                          PixelType type, std::string_view description) {
  if (const int code = NomOk(header_path)) return code;
  char prefix[kPathField];
  if (const int code = ExtPrefi(header_path, prefix)) return code;
  header_path_ = header_path;
  if (SameFile(header_path_, FieldText(source.cab->file_names[0], kPathField))) {
    SetErrorDetail("la salida " + header_path_ + " es la imagen de entrada");
    return kErrOpenBandWrite;
  }
  prefix_ = prefix;
  cab_ = std::make_unique<CabRecord>(*source.cab);
  CabRecord& cab = *cab_;
  for (auto& f : cab.files) f = nullptr;
  for (auto& name : cab.file_names) name[0] = '\0';
  if (const int code = CopyPath(cab.file_names[0], header_path_)) return code;
  bands_.clear();
  for (int b = 1; b <= band_count; ++b) {
    const std::string path = prefix_ + std::to_string(b) + ".RAW";
    if (const int code = CopyPath(cab.file_names[b], path)) return code;
    // Any band of the source, not only the bands this operation reads, would be lost.
    if (const int code = RefuseInputAsOutput(source, path)) return code;
    bands_.push_back({path, type});
  }
  cab.band_count = band_count;
  CopyField(cab.data_type, kWordField, PixelTypeName(type));
  CopyField(cab.sensor, kWordField, "SNDEF");
  // A description longer than its field keeps its start; the field never overruns.
  const std::size_t keep = std::min(description.size(), sizeof cab.description - 1);
  std::memcpy(cab.description, description.data(), keep);
  cab.description[keep] = '\0';
  std::vector<std::string> paths;
  for (const auto& band : bands_) paths.push_back(band.path);
  return ClaimImageOutput(files_, header_path_, paths, &source);
}

}  // namespace kel

int kel::ClaimImageOutput(OutputFiles& files, const std::string& header_path,
                          std::span<const std::string> band_paths, const ImgRecord* source) {
  if (const int code = files.LockHeader(header_path)) return code;
  // Under the lock, the header being replaced cannot change meanwhile.
  std::vector<std::string> old_bands;
  const bool readable = ExistingBandFiles(header_path, old_bands);
  std::error_code ec;
  for (const auto& band : band_paths) {
    if (!std::filesystem::exists(ResolveForReading(band), ec)) continue;
    if (readable && IsAmong(band, old_bands)) continue;
    const std::string other = OtherOwner(band);
    SetErrorDetail("el fichero de banda " + band + " de " + header_path +
                   (other.empty() ? std::string(" ya existe y no es una banda de esa imagen")
                                  : " es una banda de " + other));
    return kErrOpenBandWrite;
  }
  // Bands of the replaced image that the new one does not have go with it; a file that
  // is also a band of the source stays.
  for (const auto& old : old_bands) {
    const bool replaced = std::any_of(band_paths.begin(), band_paths.end(),
                                      [&](const std::string& b) { return SameFile(old, b); });
    const bool input = source && (InputBandOf(*source, old) != 0 || IsOpenForReading(old));
    if (!replaced && !input && std::filesystem::exists(ResolveForReading(old), ec)) {
      files.RemoveOnCommit(ResolveForReading(old).string());
    }
  }
  return kOk;
}

namespace kel {

int DerivedImage::WriteHeader(OutputFiles& owner) {
  std::string text;
  if (const int code = HeaderTextForWriting(*cab_, nullptr, text)) return code;
  const std::string temp = owner.AddHeader(header_path_);
  if (temp.empty()) return kErrOpenHeader;
  File file = OpenForWriting(temp);
  if (!file) return kErrOpenHeader;
  if (!WriteFully(file.get(), text.data(), text.size())) return kErrWriteFile;
  return CloseChecked(file) ? kOk : kErrCloseFile;
}

int RefuseInputAsOutput(const ImgRecord& img, std::string_view path) {
  if (const int b = InputBandOf(img, path)) {
    SetErrorDetail("la salida " + std::string(path) + " es la banda " + std::to_string(b) +
                   " de la imagen de entrada");
    return kErrOpenBandWrite;
  }
  if (IsOpenForReading(path)) {
    SetErrorDetail("la salida " + std::string(path) + " es una banda que se esta leyendo");
    return kErrOpenBandWrite;
  }
  return kOk;
}

int WriteOwnedFile(OutputFiles& owner, const std::string& path, std::string_view bytes,
                   int open_error) {
  File file = owner.Create(path);
  if (!file) return open_error;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return kErrWriteFile;
  }
  if (!CloseChecked(file)) return kErrCloseFile;
  return kOk;
}

std::vector<int> DataBands(const ImgRecord& img) {
  std::vector<int> bands;
  for (int b = 1; b <= img.cab->band_count; ++b) {
    if (!img.void_band[b]) bands.push_back(b);
  }
  return bands;
}

PassProgress::PassProgress(ImgRecord& img, int passes)
    : img_(img), saved_(img.progress_wnd), outer_(saved_, &img.progress), passes_(passes) {
  relay_.send = &PassProgress::Relay;
  relay_.user = this;
  img_.progress_wnd = &relay_;
}

PassProgress::~PassProgress() { img_.progress_wnd = saved_; }

int PassProgress::Relay(void* user, unsigned message, intptr_t wparam, intptr_t) {
  auto* self = static_cast<PassProgress*>(user);
  if (message == kMsgProgress) {
    const int64_t percent = (static_cast<int64_t>(self->pass_) * 100 + wparam) / self->passes_;
    self->outer_.Percent(static_cast<int>(percent));
  }
  return self->outer_.Stopped() ? kSinkStop : kSinkContinue;
}

}  // namespace kel
