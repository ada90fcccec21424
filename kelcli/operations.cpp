#include "operations.h"

#include "kel/text.h"

namespace kel::cli {

long long Arguments::Integer(const std::string& name) const {
  std::int64_t v = 0;
  ParseInt64(values_.at(name), v);
  return v;
}

double Arguments::Real(const std::string& name) const {
  double v = 0;
  ParseReal(values_.at(name), v);
  return v;
}

int OpenImage(const std::string& header, Context& context, Img& img) {
  img.reset(SetMemImg());
  if (!img) return kErrGeneric;
  if (const int code = CargaImg(img.get(), header.c_str())) return code;
  img->progress_wnd = context.progress;
  return kOk;
}

std::span<const Operation> Operations() {
  static const std::vector<Operation> kOperations = [] {
    std::vector<Operation> all;
    for (auto family : {ImageOperations, StatsOperations, TransformOperations, EnhanceOperations, ArithOperations, FilterOperations, DemoOperations, GeodesyOperations, PhotoOperations, VectorOperations}) {
      for (auto& op : family()) all.push_back(std::move(op));
    }
    return all;
  }();
  return kOperations;
}

}  // namespace kel::cli
