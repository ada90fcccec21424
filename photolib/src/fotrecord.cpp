// The photograph record: its allocation pair and the measurements a user changes in it.
#include <cstdlib>

#include "kel/photo.h"

using namespace kel;

// The allocator answers null for any failure, as it does when memory is exhausted.
extern "C" FotRecord* SetMemFot(void) {
  try {
    // calloc zeroes the record, so Ext and Rel start null and FreeMemFot can release a partly
    // built record.
    auto* fot = static_cast<FotRecord*>(std::calloc(1, sizeof(FotRecord)));
    if (!fot) return nullptr;
    fot->Ext = static_cast<ExtRecord*>(std::calloc(1, sizeof(ExtRecord)));
    fot->Rel = static_cast<RelRecord*>(std::calloc(1, sizeof(RelRecord)));
    // If either sub-record failed, FreeMemFot frees whichever did succeed; its zeroed Puntos and
    // PuntosRel pointers make their frees do nothing.
    if (!fot->Ext || !fot->Rel) {
      FreeMemFot(fot);
      return nullptr;
    }
    return fot;
  } catch (...) {
    return nullptr;
  }
}

extern "C" int FreeMemFot(FotRecord* fot) {
  return Guarded([&] {
    // A null record counts as success.
    if (!fot) return int{kOk};
    // The point arrays are reached through their records, so they are freed before those records.
    if (fot->Ext) std::free(fot->Ext->Puntos);
    if (fot->Rel) std::free(fot->Rel->PuntosRel);
    std::free(fot->Ext);
    std::free(fot->Rel);
    std::free(fot);
    return int{kOk};
  });
}

extern "C" int SetPunFot(FotRecord* fot, int32_t kind, int32_t index, double a, double b,
                         double c) {
  return Guarded([&] {
    if (!fot) return int{kErrBadParameters};
    // A record without a point array counts as having zero points, so kinds 2 and 3 then return
    // kErrRange for every index.
    const int32_t points = fot->Ext && fot->Ext->Puntos ? fot->Ext->NPuntos : 0;
    const int32_t relative = fot->Rel && fot->Rel->PuntosRel ? fot->Rel->NPuntosRel : 0;
    switch (kind) {
      case 1:
        // Indexes are 1-based: 1 writes MarcaX[0], kFotMarks is the last accepted, and 0 is
        // rejected.
        if (index < 1 || index > kFotMarks) return int{kErrRange};
        fot->MarcaX[index - 1] = a;
        fot->MarcaY[index - 1] = b;
        return int{kOk};
      case 2: {
        if (index < 1 || index > points) return int{kErrRange};
        PuntoExt& p = fot->Ext->Puntos[index - 1];
        p.Col = a;
        p.Fila = b;
        // The corrected photo coordinates follow the new position.
        double x = 0, y = 0;
        ImageToPhoto(*fot, a, b, x, y);
        // For example, x = 2000 with Resol = 20 gives xf = 0.04.
        p.xf = x * fot->Resol / 1e6;
        p.yf = y * fot->Resol / 1e6;
        return int{kOk};
      }
      case 3: {
        if (index < 1 || index > points) return int{kErrRange};
        PuntoExt& p = fot->Ext->Puntos[index - 1];
        p.X = a;
        p.Y = b;
        p.Z = c;
        // For example, AltVuelo 1000, CotaRef 200 and Z 150 give Hrel 1050.
        p.Hrel = fot->AltVuelo + fot->CotaRef - c;
        return int{kOk};
      }
      case 4:
        if (index < 1 || index > relative) return int{kErrRange};
        fot->Rel->PuntosRel[index - 1].X2 = a;
        fot->Rel->PuntosRel[index - 1].Y2 = b;
        return int{kOk};
      case 5:
        if (index < 1 || index > relative) return int{kErrRange};
        fot->Rel->PuntosRel[index - 1].X1 = a;
        fot->Rel->PuntosRel[index - 1].Y1 = b;
        return int{kOk};
      // Unknown kinds change nothing and still return kOk.
      default:
        return int{kOk};
    }
  });
}
