#include "sampletable.h"

#include "kel/errors.h"

namespace kel {

int SampleTableText::Open(std::string_view path) {
  if (!ReadTextFile(path, text_, std::size_t{1} << 30)) {
    SetErrorDetail("no se puede abrir la tabla " + std::string(path));
    return kErrOpenFile;
  }
  tokens_ = TokenReader(text_);
  std::string_view word;
  int64_t third = 0;
  for (int k = 0; k < 4; ++k) {
    if (!tokens_.Word(word)) return kErrReadFileData;
  }
  if (!tokens_.Int(rows_) || !tokens_.Int(values_) || !tokens_.Int(third) || rows_ < 0 ||
      values_ < 0) {
    SetErrorDetail("la linea 3 de " + std::string(path) + " no da dos cuentas validas");
    return kErrReadFileData;
  }
  // Every row holds M + 2 tokens of at least one character and a separator: a count the
  // file cannot hold is refused before any table is sized from it.
  const auto bound = static_cast<long double>(text_.size()) / 2.0L + 1.0L;
  if (static_cast<long double>(rows_) * (static_cast<long double>(values_) + 2.0L) > bound) {
    SetErrorDetail("la tabla " + std::string(path) + " tiene menos filas de las que indica");
    return kErrReadFileData;
  }
  return kOk;
}

bool SampleTableText::Int(int64_t& value) { return tokens_.Int(value); }
bool SampleTableText::Real(double& value) { return tokens_.Real(value); }

}  // namespace kel
