// Loading an image from disk: the header text is the input, written to a fresh folder
// under a name in some mix of cases, with band files beside it whose names differ from
// the header's tokens in case, sometimes doubled in another case (no single match), and
// whose sizes are sometimes one byte off. CargaImg must return a code; a load that
// succeeds has every band file the size the header gives and unloads cleanly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;
// Band files up to this size are made (sparse); larger headers keep their bands missing.
constexpr int64_t kLargestBand = int64_t{1} << 30;

// A small generator seeded from the input: the same input always builds the same folder.
struct Bits {
  uint64_t state;
  explicit Bits(std::string_view text) : state(1469598103934665603ull) {
    for (unsigned char c : text) state = (state ^ c) * 1099511628211ull;
    if (state == 0) state = 1;
  }
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  bool Chance(unsigned one_in) { return Next() % one_in == 0; }
};

std::string MixCase(std::string_view name, Bits& bits) {
  std::string out(name);
  const uint64_t mask = bits.Next();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    out[i] = static_cast<char>((mask >> (i % 64)) & 1 ? std::tolower(c) : std::toupper(c));
  }
  return out;
}

bool MakeFile(const std::string& path, int64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, bytes) == 0;
  return ::close(fd) == 0 && ok;
}

void ClearFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_dir, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 1);
  char pattern[] = "/tmp/fuzz_imgload.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Bits bits(text);
  ClearFolder();

  // The header under a name in mixed case; it is opened as HEAD.IMX.
  const std::string header = g_dir + "HEAD.IMX";
  const std::string stored = g_dir + MixCase("head.imx", bits);
  {
    const int fd = ::open(stored.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);
  }

  // The band files the header names, as far as the header reads.
  auto cab = std::make_unique<CabRecord>();
  int32_t void_band[kBandSlots] = {};
  bool all_exact = kel::ParseHeader(text, g_dir, true, *cab, void_band) == kOk;
  const int64_t bytes = all_exact ? kel::BandFileBytes(*cab) : -1;
  if (all_exact && (bytes < 0 || bytes > kLargestBand)) all_exact = false;
  if (all_exact) {
    std::set<std::string> made;  // upper-case names already given a file
    for (int b = 1; b <= cab->band_count; ++b) {
      if (void_band[b]) continue;
      const std::string path(kel::FieldText(cab->file_names[b], kel::kPathField));
      if (path.compare(0, g_dir.size(), g_dir) != 0) std::abort();  // tokens stay in the folder
      const std::string name = path.substr(g_dir.size());
      if (name.find('/') != std::string::npos) std::abort();
      if (!made.insert(name).second) continue;  // a band file named twice is made once
      int64_t band_bytes = bytes;
      if (bits.Chance(8)) {
        band_bytes += bits.Chance(2) || bytes == 0 ? 1 : -1;
        all_exact = false;
      }
      const std::string mixed = MixCase(name, bits);
      if (!MakeFile(g_dir + mixed, band_bytes)) all_exact = false;
      if (bits.Chance(16)) {
        // A second file of the same name in another case: only an exact match is taken.
        const std::string other = MixCase(name, bits);
        if (other != mixed && other != name && mixed != name) all_exact = false;
        MakeFile(g_dir + other, bytes);
      }
    }
  }

  ImgRecord* img = SetMemImg();
  if (!img) std::abort();
  const int code = CargaImg(img, header.c_str());
  // Band files of the right size, each the only one of its name in any case or the exact
  // name, are always found.
  if (all_exact && (code == kErrOpenBandRead || code == kErrIncorrectBand)) std::abort();
  if (code == kOk) {
    if (!img->loaded || img->cab->band_count < 1 || img->cab->band_count > kMaxBands) std::abort();
    const int64_t expected = kel::BandFileBytes(*img->cab);
    for (int b = 1; b <= img->cab->band_count; ++b) {
      if (img->void_band[b]) continue;
      std::error_code ec;
      const auto found = kel::ResolveForReading(kel::FieldText(img->cab->file_names[b], kel::kPathField));
      const auto found_bytes = fs::file_size(found, ec);
      if (ec || static_cast<int64_t>(found_bytes) != expected) std::abort();  // wrong band accepted
    }
    if (DescargaImg(img) != kOk || img->loaded) std::abort();
  } else if (img->loaded) {
    std::abort();
  }
  FreeMemImg(img);
  return 0;
}
