// New images made from a loaded one: the output header, its band files and the other
// files an operation writes beside them, as one all-or-nothing set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kel/files.h"
#include "kel/progress.h"
#include "kel/image.h"
#include "kel/stream.h"

namespace kel {

// The header of the new image is a local copy of the source header with the operation's
// fields replaced: the source record is never modified, whatever happens. The image's
// files (header, bands and whatever the operation writes beside them) form one set that
// is put in place together by files().Commit().
class DerivedImage {
 public:
  // Checks the output header path with the file-name rule, names the band files
  // prefix + band number + ".RAW", locks the output header for the whole run and checks
  // that no band file it forms belongs to another image. 0; 15 for a path no field can
  // hold; 25 when the header or a band file would replace the source header or one of its
  // band files, or a formed band file exists and is not a band of the header being
  // replaced (the error detail names both images); 66 when cancelled while waiting for
  // another writer of the same header.
  int Prepare(const ImgRecord& source, const char* header_path, int band_count, PixelType type,
              std::string_view description);

  CabRecord& cab() { return *cab_; }
  const std::string& prefix() const { return prefix_; }
  const std::string& header_path() const { return header_path_; }
  const std::vector<OutputBand>& bands() const { return bands_; }
  OutputFiles& files() { return files_; }

  // Writes the header into the set (it appears last, when the set is committed).
  // 0 or the header writer's code.
  int WriteHeader(OutputFiles& owner);

 private:
  std::unique_ptr<CabRecord> cab_;
  std::string header_path_;
  std::string prefix_;
  std::vector<OutputBand> bands_;
  OutputFiles files_;
};

// 25 when `path` is the same file as a band of `img` or a band file open for reading in
// this process: writing it would destroy the data being read.
int RefuseInputAsOutput(const ImgRecord& img, std::string_view path);

// Writes a whole small file (a table or an image computed in memory) into the set of
// `owner`; `open_error` when it cannot be created, 70 for a failed write, 27 for a close.
int WriteOwnedFile(OutputFiles& owner, const std::string& path, std::string_view bytes,
                   int open_error);

// The non-void bands among 1..band_count.
std::vector<int> DataBands(const ImgRecord& img);

// One progress run over an operation that streams the image several times: the window
// sees 1026 once, the percentage rising once from 0 to 100 over all passes, and 1027 once
// on every exit. While it lives, the image's progress window is a relay that places each
// pass's percentages in its share of the run and passes Cancelar back.
class PassProgress {
 public:
  PassProgress(ImgRecord& img, int passes);
  ~PassProgress();
  PassProgress(const PassProgress&) = delete;
  PassProgress& operator=(const PassProgress&) = delete;

  void BeginPass(int pass) { pass_ = pass; }
  bool Stopped() const { return outer_.Stopped(); }

 private:
  static int Relay(void* user, unsigned message, intptr_t wparam, intptr_t lparam);

  ImgRecord& img_;
  KelWnd saved_;
  ProgressReporter outer_;
  KelSink relay_{};
  int passes_;
  int pass_ = 0;
};

}  // namespace kel
