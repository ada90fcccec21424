// New images made from a loaded one.
#include "derived.h"

#include <cstring>

#include "bandfiles.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {

int DerivedImage::Prepare(const ImgRecord& source, const char* header_path, int band_count,
                          PixelType type, std::string_view description) {
  if (const int code = NomOk(header_path)) return code;
  char prefix[kPathField];
  if (const int code = ExtPrefi(header_path, prefix)) return code;
  header_path_ = header_path;
  if (SameFile(header_path_, FieldText(source.cab->file_names[0], kPathField))) {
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
  return kOk;
}

int DerivedImage::WriteHeader(OutputFiles& owner) {
  if (const int code = CreaCab(cab_.get(), header_path_.c_str())) return code;
  owner.Add(header_path_);
  return kOk;
}

int RefuseInputAsOutput(const ImgRecord& img, std::string_view path) {
  for (int b = 1; b <= img.cab->band_count; ++b) {
    if (SameFile(path, FieldText(img.cab->file_names[b], kPathField))) return kErrOpenBandWrite;
  }
  if (IsOpenForReading(path)) return kErrOpenBandWrite;
  return kOk;
}

int WriteOwnedFile(OutputFiles& owner, const std::string& path, std::string_view bytes,
                   int open_error) {
  File file = OpenForWriting(path);
  if (!file) return open_error;
  owner.Add(path);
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
