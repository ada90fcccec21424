/*
 * Parses the reference systems file from one copy held in memory. Open reads the whole file, and
 * OpenText resets the counters and parses the NUM_REF line. Callers then call NextHead and
 * NextBody once each per entry. The tokenizer only views text_, so text_ must stay alive and
 * unchanged while tokens_ is in use. read_ counts the heads taken, which lets callers stop at
 * count_.
 */
#include "kel/reffile.h"

#include "kel/errors.h"
#include "kel/settings.h"

namespace kel {
namespace {

// The file is small; anything beyond this is not a reference systems file.
constexpr std::size_t kRefFileMaxBytes = 16u << 20;

// Reads one whitespace-separated token. A token longer than max_length fails just like a missing
// one, and out keeps its old value on failure.
bool ReadToken(TokenReader& tokens, std::string& out, std::size_t max_length) {
  std::string_view word;
  if (!tokens.Word(word) || word.size() > max_length) return false;
  out.assign(word);
  return true;
}

}  // namespace

int RefFileReader::Open(std::string_view path) {
  // An empty path selects the configured file.
  const std::string file = path.empty() ? RefFilePath() : std::string(path);
  std::string text;
  if (!ReadTextFile(file, text, kRefFileMaxBytes)) return kErrOpenFile;
  return OpenText(std::move(text));
}

int RefFileReader::OpenText(std::string text) {
  text_ = std::move(text);
  // The tokenizer is rebuilt after text_ is assigned, so it views the stored string and not the
  // moved-from argument.
  tokens_ = TokenReader(text_);
  count_ = 0;
  read_ = 0;
  return ReadFirstLine();
}

int RefFileReader::ReadFirstLine() {
  std::string_view keyword;
  char separator = 0;
  std::int64_t count = 0;
  if (!tokens_.Word(keyword) || !tokens_.Char(separator) || !tokens_.Int(count)) {
    return kErrReadSysRef;
  }
  // The keyword is compared without regard to case, and a negative count is rejected.
  if (separator != ':' || UpperAscii(keyword) != "NUM_REF" || count < 0) return kErrReadSysRef;
  count_ = count;
  return kOk;
}

int RefFileReader::NextHead(RefEntryHead& head) {
  if (read_ >= count_) return kErrReadSysRef;
  // read_ advances before any token is read, so an entry that fails still counts as taken and
  // callers' loops end.
  ++read_;
  // The name may have up to kRefNameMax (19) characters; the projection and ellipsoid may have up
  // to kRefTokenMax (29).
  if (!ReadToken(tokens_, head.name, kRefNameMax)) return kErrReadSysRef;
  head.name = UpperAscii(head.name);
  if (!ReadToken(tokens_, head.projection, kRefTokenMax) ||
      !ReadToken(tokens_, head.ellipsoid, kRefTokenMax)) {
    return kErrReadSysRef;
  }
  return kOk;
}

int RefFileReader::NextBody(RefEntryBody& b) {
  // The order is fixed: the integers dx, dy and dz, then thirteen reals. The && chain stops at the
  // first missing or bad token.
  const bool ok = tokens_.Int(b.dx) && tokens_.Int(b.dy) && tokens_.Int(b.dz) &&
                  tokens_.Real(b.l0) && tokens_.Real(b.f0) && tokens_.Real(b.X0) &&
                  tokens_.Real(b.Y0) && tokens_.Real(b.lcp) && tokens_.Real(b.fcp) &&
                  tokens_.Real(b.fp1) && tokens_.Real(b.fp2) && tokens_.Real(b.fve) &&
                  tokens_.Real(b.lbp) && tokens_.Real(b.femc) && tokens_.Real(b.hpse) &&
                  tokens_.Real(b.fecp);
  return ok ? kOk : kErrReadSysRef;
}

}  // namespace kel
