// Band expressions: compiled once into a stack program, evaluated over blocks of pixels.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/arith.h"
#include "kel/errors.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// Letters A through S name bands 1 to 19. Compile clamps the image's band count to this, so a
// letter past S is refused even on an image with more bands.
constexpr int kLetters = 19;        // A..S
// EvaluateBlock works through a block in runs of this many pixels. Each stack position owns one
// scratch run of this length, and the last run of a block may be shorter.
constexpr std::size_t kLane = 256;  // pixels evaluated together
// Longer texts are refused: they bound the parser's nesting and the evaluation stack.
constexpr std::size_t kExpressionMax = 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Band of a letter A..S (either case), or 0.
int LetterBand(char c) {
  // Lower case folds to upper, so 'c' and 'C' both give band 3. 'T', 't' and any non-letter give
  // 0, which callers test as false.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c >= 'A' + kLetters) return 0;
  return c - 'A' + 1;
}

// Recursive descent over the token rules: an optional sign only at the start of an
// expression (its start or just after "("), binary operators between operands, and
// "^" above "*" "/" above "+" "-", each grouping from the left.
class Parser {
 public:
  Parser(std::string_view text, int band_count, std::vector<int>& bands,
         std::vector<BandExpression::Step>& program)
      : text_(text), band_count_(band_count), bands_(bands), program_(program) {}

  // The whole text must be consumed. For "AB", Expression stops after A with pos_ at 1, so Parse
  // fails and position() tells RefusalDetail where.
  bool Parse() { return Expression() && pos_ == text_.size(); }
  std::size_t position() const { return pos_; }

 private:
  using Op = BandExpression::Op;

  // A NUL stands for the end of the text, and no rule accepts it, so every loop and every operand
  // test stops there.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // Emits postfix steps: each operand's steps come before its operator, so "A-B-C" becomes A B - C
  // -, grouping from the left.
  bool Expression() {
    int sign = 0;  // 0 none, +1 "+", -1 "-"
    if (Peek() == '-' || Peek() == '+') {
      sign = Peek() == '-' ? -1 : 1;
      ++pos_;
    }
    // The sign reaches only the first operand, so it binds tighter than "^": "-2^2" gives (-2)^2 =
    // 4, and "-A^2" gives (0-A)^2. A leading "+" is simply dropped.
    if (!Term(sign)) return false;
    while (Peek() == '+' || Peek() == '-') {
      const Op op = Peek() == '+' ? Op::kAdd : Op::kSub;
      ++pos_;
      // Operands after an operator get no sign, so "A*-B" fails at the "-" with pos_ left on it.
      if (!Term(0)) return false;
      program_.push_back({op});
    }
    return true;
  }

  bool Term(int sign) {
    if (!Factor(sign)) return false;
    while (Peek() == '*' || Peek() == '/') {
      const Op op = Peek() == '*' ? Op::kMul : Op::kDiv;
      ++pos_;
      if (!Factor(0)) return false;
      program_.push_back({op});
    }
    return true;
  }

  bool Factor(int sign) {
    if (!Operand(sign)) return false;
    while (Peek() == '^') {
      ++pos_;
      if (!Operand(0)) return false;
      program_.push_back({Op::kPow});
    }
    return true;
  }

  // A letter, a number or a group; a leading "-" negates it (a number becomes its
  // negative, a letter or a group 0 minus its value).
  bool Operand(int sign) {
    const char c = Peek();
    if (c == '(') {
      ++pos_;
      // A group restarts at Expression, so a sign is allowed just after "(": "A*(-B)" is accepted
      // where "A*-B" is not. "(A" fails with pos_ at the end.
      if (!Expression() || Peek() != ')') return false;
      ++pos_;
      // The group's own steps are already in the program, so its negation follows them as a
      // separate step.
      if (sign < 0) program_.push_back({Op::kNegate});
      return true;
    }
    if (const int band = LetterBand(c)) {
      // A letter past the image's bands fails without advancing, which leaves position() on that
      // letter for the band message.
      if (band > band_count_) return false;
      ++pos_;
      // Each distinct band gets one slot, in order of first use. For "B+A*B", bands_ becomes {2,1}
      // and both B's read slot 0.
      auto it = std::find(bands_.begin(), bands_.end(), band);
      // The slot is taken before any push, so for a new band it equals the old size, which is the
      // index the push gives it.
      const int slot = static_cast<int>(it - bands_.begin());
      if (it == bands_.end()) bands_.push_back(band);
      program_.push_back({Op::kBand, slot});
      if (sign < 0) program_.push_back({Op::kNegate});
      return true;
    }
    if (IsDigit(c) || c == '.') {
      const std::size_t start = pos_;
      int points = 0, digits = 0;
      // Digits and points are gathered greedily and counted, so a malformed run is refused before
      // from_chars sees it.
      while (IsDigit(Peek()) || Peek() == '.') {
        (Peek() == '.' ? points : digits) += 1;
        ++pos_;
      }
      if (points > 1 || digits == 0) return false;  // "1.2.3", "."
      float value = 0;
      const char* first = text_.data() + start;
      const char* last = text_.data() + pos_;
      const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
      // The scanned run is exactly what from_chars must consume, so anything it leaves unread
      // makes the operand fail.
      if (end != last) return false;
      if (error == std::errc::result_out_of_range) value = HUGE_VALF;  // digits beyond float
      // A negative number is folded here, so "-3" is one constant step with value -3 and no
      // kNegate.
      program_.push_back({Op::kConstant, 0, sign < 0 ? -value : value});
      return true;
    }
    // Any other character, including the end of the text, refuses the operand.
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int band_count_;
  std::vector<int>& bands_;
  std::vector<BandExpression::Step>& program_;
};

// Where and why an expression was refused, for the error's detail.
std::string RefusalDetail(std::string_view text, std::size_t pos, int band_count) {
  // At most 80 characters of the text are quoted, with "..." marking a cut.
  const std::string shown =
      FormatC("\"%s%s\"", std::string(text.substr(0, 80)).c_str(), text.size() > 80 ? "..." : "");
  // Parsing stopped at the end, as for "A+" or "(A", so the text is incomplete rather than wrong
  // at some character.
  if (pos >= text.size()) return "la expresion " + shown + " termina incompleta";
  const char c = text[pos];
  // Only a letter past the bands gets the band message. A letter within range at the stop point,
  // as B in "AB", falls through to the symbol message.
  if (const int band = LetterBand(c); band > band_count) {
    // With no bands the last letter of the range would fall before 'A', so std::max holds it at
    // 'A'.
    return FormatC("la letra %c (banda %d) en la posicion %zu de %s: la imagen tiene las bandas "
                   "1..%d (A..%c)", c, band, pos + 1, shown.c_str(), band_count,
                   static_cast<char>('A' + std::max(band_count, 1) - 1));
  }
  // Control characters and DEL are shown as hex escapes, so the detail stays printable.
  const std::string symbol = static_cast<unsigned char>(c) < 0x20 || c == 0x7f
                                 ? FormatC("\\x%02x", static_cast<unsigned char>(c))
                                 : std::string(1, c);
  return FormatC("simbolo \"%s\" inesperado en la posicion %zu de %s", symbol.c_str(), pos + 1,
                 shown.c_str());
}

float Power(float a, float b) {
  // Evaluate and EvaluateBlock both call this, so "^" rounds the same way in each.
  return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
}

// One stack entry of the block evaluation: a block of values or one value for all.
struct Entry {
  // Null data marks a scalar that stands for every pixel of the run. Otherwise data points at n
  // values, either in the caller's input band or in a scratch run.
  const float* data = nullptr;
  float scalar = 0;
};

template <class F>
void Combine(const Entry& a, const Entry& b, std::size_t n, float* out, F f) {
  // The four cases keep the scalar test out of the pixel loop. Two scalars give one value, which
  // is filled across n.
  if (!a.data && !b.data) {
    const float v = f(a.scalar, b.scalar);
    std::fill(out, out + n, v);
  } else if (!a.data) {
    for (std::size_t k = 0; k < n; ++k) out[k] = f(a.scalar, b.data[k]);
  } else if (!b.data) {
    for (std::size_t k = 0; k < n; ++k) out[k] = f(a.data[k], b.scalar);
  } else {
    for (std::size_t k = 0; k < n; ++k) out[k] = f(a.data[k], b.data[k]);
  }
}

}  // namespace

int BandExpression::Compile(std::string_view text, int band_count) {
  // Everything is reset first, so a failed Compile leaves an empty program, for which Evaluate
  // returns 0 and EvaluateBlock fills 0.
  bands_.clear();
  program_.clear();
  depth_ = 0;
  // A one-character text such as "A" or "5" is refused here, along with any text longer than
  // kExpressionMax.
  if (text.size() < 2 || text.size() > kExpressionMax) {
    SetErrorDetail(FormatC("la expresion tiene %zu caracteres (de 2 a %zu)", text.size(), kExpressionMax));
    return kErrGeneric;
  }
  Parser parser(text, std::min(band_count, kLetters), bands_, program_);
  if (!parser.Parse()) {
    SetErrorDetail(RefusalDetail(text, parser.position(), std::min(band_count, kLetters)));
    // A partial parse may already have pushed bands and steps. These are dropped so bands() never
    // lists the bands of a refused text.
    bands_.clear();
    program_.clear();
    return kErrGeneric;
  }
  // depth_ is the most entries the stack holds at once. Operands push one, kNegate keeps the
  // count, and binary steps pop two and push one. For "A+B*2" (A B 2 * +) the count runs 1, 2, 3,
  // 2, 1, so depth_ is 3.
  int depth = 0;
  for (const Step& s : program_) {
    depth += (s.op == Op::kBand || s.op == Op::kConstant) ? 1 : s.op == Op::kNegate ? 0 : -1;
    depth_ = std::max(depth_, depth);
  }
  return kOk;
}

float BandExpression::Evaluate(const float* values) const {
  // Evaluates one pixel. values holds one value per slot of bands(), and each binary step pops b
  // and overwrites the new top with the result.
  std::vector<float> stack;
  for (const Step& s : program_) {
    switch (s.op) {
      case Op::kBand: stack.push_back(values[s.slot]); continue;
      case Op::kConstant: stack.push_back(s.value); continue;
      case Op::kNegate: stack.back() = 0.0f - stack.back(); continue;
      default: break;
    }
    const float b = stack.back();
    stack.pop_back();
    float& a = stack.back();
    switch (s.op) {
      case Op::kAdd: a = a + b; break;
      case Op::kSub: a = a - b; break;
      case Op::kMul: a = a * b; break;
      case Op::kDiv: a = a / b; break;
      case Op::kPow: a = Power(a, b); break;
      default: break;
    }
  }
  return stack.empty() ? 0.0f : stack.back();
}

void BandExpression::EvaluateBlock(const float* const* inputs, std::size_t count,
                                   float* out) const {
  // Each stack position has its own scratch run. A result at position p is written into run p, so
  // an operator may overwrite, element by element, the run holding its left operand, while the
  // right operand sits untouched in run p+1.
  std::vector<float> scratch(static_cast<std::size_t>(std::max(depth_, 1)) * kLane);
  std::vector<Entry> stack(static_cast<std::size_t>(std::max(depth_, 1)));
  // Pixels are taken in runs of kLane: for a count of 600, the runs are 256, 256 and 88 pixels.
  for (std::size_t first = 0; first < count; first += kLane) {
    const std::size_t n = std::min(kLane, count - first);
    std::size_t top = 0;  // entries in use
    for (const Step& s : program_) {
      switch (s.op) {
        // A band entry points straight into the caller's input at this run's offset. Nothing is
        // copied until a negation or an operator writes scratch.
        case Op::kBand: stack[top++] = {inputs[s.slot] + first, 0}; continue;
        case Op::kConstant: stack[top++] = {nullptr, s.value}; continue;
        case Op::kNegate: {
          Entry& e = stack[top - 1];
          if (!e.data) {
            e.scalar = 0.0f - e.scalar;
          } else {
            // Negating a block writes into this position's own scratch run rather than into the
            // input it points at.
            float* dst = &scratch[(top - 1) * kLane];
            for (std::size_t k = 0; k < n; ++k) dst[k] = 0.0f - e.data[k];
            e.data = dst;
          }
          continue;
        }
        default: break;
      }
      // Copies are taken before top changes, because r is the same slot as a.
      const Entry a = stack[top - 2], b = stack[top - 1];
      --top;
      Entry& r = stack[top - 1];
      // Two scalars fold into one scalar through Combine with n = 1, so a constant part such as
      // 2*3 is computed once per run and stays scalar.
      if (!a.data && !b.data) {
        float v = 0;
        Combine(a, b, 1, &v, [&](float x, float y) {
          switch (s.op) {
            case Op::kAdd: return x + y;
            case Op::kSub: return x - y;
            case Op::kMul: return x * y;
            case Op::kDiv: return x / y;
            // Besides the four operators above, the parser emits kPow as its only binary step.
            default: return Power(x, y);
          }
        });
        r = {nullptr, v};
        continue;
      }
      float* dst = &scratch[(top - 1) * kLane];
      switch (s.op) {
        case Op::kAdd: Combine(a, b, n, dst, [](float x, float y) { return x + y; }); break;
        case Op::kSub: Combine(a, b, n, dst, [](float x, float y) { return x - y; }); break;
        case Op::kMul: Combine(a, b, n, dst, [](float x, float y) { return x * y; }); break;
        case Op::kDiv: Combine(a, b, n, dst, [](float x, float y) { return x / y; }); break;
        default: Combine(a, b, n, dst, Power); break;
      }
      r = {dst, 0};
    }
    // After the program, the one entry left is at position 0. It is a scalar when the whole
    // expression was constant.
    const Entry& result = stack[0];
    if (result.data) {
      std::copy(result.data, result.data + n, out + first);
    } else {
      std::fill(out + first, out + first + n, result.scalar);
    }
  }
}

// Function 0 keeps the value. Functions 1 and 2 pass non-positive values through unchanged instead
// of taking the log. Functions 4 to 6 read the value in degrees, so 90 gives a sine of 1.
float ApplyResultFunction(int function, float value) {
  const double v = value;
  const double radians = v * kArithPi / 180.0;
  switch (function) {
    case 1: return v > 0 ? static_cast<float>(std::log(v)) : value;
    case 2: return v > 0 ? static_cast<float>(std::log10(v)) : value;
    case 3: return static_cast<float>(std::exp(v));
    case 4: return static_cast<float>(std::sin(radians));
    case 5: return static_cast<float>(std::cos(radians));
    case 6: return static_cast<float>(std::tan(radians));
    default: return value;
  }
}

}  // namespace kel

using namespace kel;

static int CalculaBandasBody(ImgRecord* img, const char* expression, const char* path,
                             int function) {
  // Any nonzero code from NomOk is reported as kErrFileName.
  if (!path || NomOk(path)) return kErrFileName;
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  // Function codes 0 to 6 are the cases of ApplyResultFunction.
  if (function < 0 || function > 6 || !expression) return kErrGeneric;
  BandExpression compiled;
  // Compile's code is passed back as it is, with its error detail already set.
  if (const int code = compiled.Compile(expression, img->cab->band_count)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kReal, "TRANSFORMACION LINEAL")) {
    return code;
  }
  // An expression of constants alone still streams the image, one value per pixel.
  std::vector<int> bands = compiled.bands();
  if (bands.empty()) bands.push_back(1);
  // slots counts the expression's own bands. For a constant-only text it is 0 while one band still
  // streams, so values and inputs stay empty and EvaluateBlock reads no input.
  const std::size_t slots = compiled.bands().size();
  std::vector<float> values;
  std::vector<const float*> inputs(slots);
  OutputFiles& owner = out.files();
  const int code = StreamBands(
      *img, bands, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        // Each band of the chunk is converted to float in its own run of values, so inputs[s]
        // matches slot s of the compiled program.
        values.resize(slots * in.pixels);
        for (std::size_t s = 0; s < slots; ++s) {
          float* v = values.data() + s * in.pixels;
          ElementsToFloat(in.raw[s], in.type, in.pixels, v);
          inputs[s] = v;
        }
        float* result = o.Data<float>(0);
        compiled.EvaluateBlock(inputs.data(), in.pixels, result);
        // The result function is applied after the expression, to each result pixel.
        if (function != 0) {
          for (std::size_t k = 0; k < in.pixels; ++k) {
            result[k] = ApplyResultFunction(function, result[k]);
          }
        }
        return kOk;
      },
      {.owner = &owner});
  if (code) return code;
  // The header is written only after every chunk has streamed without error, and the output is
  // committed last.
  if (const int c = out.WriteHeader(owner)) return c;
  return owner.Commit();
}

extern "C" int CalculaBandas(ImgRecord* img, const char* expression, const char* path,
                             int function) {
  return Guarded([&] { return CalculaBandasBody(img, expression, path, function); });
}
