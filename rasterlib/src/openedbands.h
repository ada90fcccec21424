// Band files opened by one operation for its own reading, closed again on every exit.
#pragma once

#include <vector>

#include "kel/bandbuf.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "records.h"

namespace kel {

// Opens the bands an operation reads (a band already open is left to whoever opened it)
// and closes, on every exit, those it opened itself; Close() tells whether every close
// succeeded.
class OpenedBands {
 public:
  explicit OpenedBands(ImgRecord& img) : img_(img) {}
  ~OpenedBands() { Close(); }
  OpenedBands(const OpenedBands&) = delete;
  OpenedBands& operator=(const OpenedBands&) = delete;

  int Open(int band) {
    if (img_.band_open[band]) return kOk;
    if (const int code = AbreBan(&img_, band, KEL_MODE_READ)) return code;
    opened_.push_back(band);
    return kOk;
  }
  bool Close() {
    bool ok = true;
    for (int band : opened_) ok = CloseBandFile(img_, band) && ok;
    opened_.clear();
    return ok;
  }

 private:
  ImgRecord& img_;
  std::vector<int> opened_;
};

}  // namespace kel
