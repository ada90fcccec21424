// KELDBV: a DBV vector file, loaded by KEL's own loader, as one OGR layer whose features are
// its entities (points, line strings, polygons; 3D when any vertex has a height).
#include <memory>
#include <string>

#include "cpl_string.h"
#include "drivers.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vector.h"
#include "ogrsf_frmts.h"
#include "srs.h"

namespace kel::gdal {
namespace {

// Used both to register the driver and to check whether it is already registered.
constexpr const char* kDriverName = "KELDBV";

struct VecDeleter {
  void operator()(VecRecord* vec) const { DeleteVec(vec); }
};
using VecPtr = std::unique_ptr<VecRecord, VecDeleter>;

// Any kind other than point or line, including an unexpected code, is read as a polygon.
OGRwkbGeometryType FlatTypeOf(int16_t kind) {
  switch (kind) {
    case kTipoPunto: return wkbPoint;
    case kTipoLinea: return wkbLineString;
    default: return wkbPolygon;
  }
}

class DbvLayer final : public OGRLayer, public OGRGetNextFeatureThroughRaw<DbvLayer> {
 public:
  // has_z_ is set by the first non-zero height. The layer type is the flat type shared by all
  // entities, or wkbUnknown when they differ or there are none: point, point, line gives
  // wkbUnknown.
  DbvLayer(const std::string& name, VecPtr vec) : vec_(std::move(vec)) {
    const VecRecord& v = *vec_;
    for (uint32_t k = 0; k < v.NumCoor && !has_z_; ++k) has_z_ = v.Z[k] != 0.0;
    OGRwkbGeometryType type = wkbUnknown;
    for (uint32_t e = 0; e < v.NumEnt; ++e) {
      const OGRwkbGeometryType t = FlatTypeOf(v.Tipo[e]);
      if (e == 0) {
        type = t;
      } else if (t != type) {
        type = wkbUnknown;
        break;
      }
    }
    // Z is added only to a known type; a mixed layer stays wkbUnknown even with heights.
    if (has_z_ && type != wkbUnknown) type = wkbSetZ(type);
    const std::string ref(TrimBlanks(FieldText(v.SisRef, sizeof v.SisRef)));
    // The reference is tried with the unit METRO, then GRADO; if neither gives one, srs_ stays
    // empty and the geometry field gets no spatial reference.
    if (!SpatialReferenceOf(ref, "METRO", srs_)) SpatialReferenceOf(ref, "GRADO", srs_);
    defn_ = new OGRFeatureDefn(name.c_str());
    // This reference is balanced by Release in the destructor.
    defn_->Reference();
    defn_->SetGeomType(type);
    if (defn_->GetGeomFieldCount() > 0 && !srs_.IsEmpty()) {
      defn_->GetGeomFieldDefn(0)->SetSpatialRef(&srs_);
    }
    // The only attribute field, index 0, which MakeFeature fills with the entity's Id.
    OGRFieldDefn id("ID", OFTInteger64);
    defn_->AddFieldDefn(&id);
    SetDescription(name.c_str());
  }
  ~DbvLayer() override { defn_->Release(); }

  void ResetReading() override { next_ = 0; }
  DEFINE_GET_NEXT_FEATURE_THROUGH_RAW(DbvLayer)
  OGRFeature* GetFeature(GIntBig fid) override {
    // Any fid outside 0 .. NumEnt - 1 gives null rather than reading past the entity arrays.
    return fid >= 0 && fid < vec_->NumEnt ? MakeFeature(static_cast<uint32_t>(fid)) : nullptr;
  }
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  GIntBig GetFeatureCount(int force) override {
    // With a spatial or attribute filter the base class counts by reading features; without one
    // the entity count is the answer.
    if (m_poFilterGeom || m_poAttrQuery) return OGRLayer::GetFeatureCount(force);
    return vec_->NumEnt;
  }
  // The extent of the grid the vectors belong to, as the file's header gives it.
  OGRErr GetExtent(OGREnvelope* extent, int) override {
    extent->MinX = vec_->MinX;
    extent->MaxX = vec_->MaxX;
    extent->MinY = vec_->MinY;
    extent->MaxY = vec_->MaxY;
    return OGRERR_NONE;
  }
  OGRErr GetExtent(int geom_field, OGREnvelope* extent, int force) override {
    return geom_field == 0 ? GetExtent(extent, force) : OGRERR_FAILURE;
  }
  int TestCapability(const char* cap) override {
    if (EQUAL(cap, OLCRandomRead) || EQUAL(cap, OLCFastGetExtent)) return TRUE;
    // Matches GetFeatureCount: the count is fast only while no filter is set.
    if (EQUAL(cap, OLCFastFeatureCount)) return !m_poFilterGeom && !m_poAttrQuery;
    return FALSE;
  }

 private:
  // next_ moves by one per entity until NumEnt; ResetReading sets it back to 0, and the filters
  // are applied by the wrapper around this method.
  OGRFeature* GetNextRawFeature() {
    return next_ < vec_->NumEnt ? MakeFeature(next_++) : nullptr;
  }

  OGRFeature* MakeFeature(uint32_t e) const {
    const VecRecord& v = *vec_;
    auto feature = std::make_unique<OGRFeature>(defn_);
    feature->SetFID(e);
    feature->SetField(0, static_cast<GIntBig>(v.Id[e]));
    // The entity's vertices are X, Y and Z at first .. first + n - 1.
    const uint32_t first = v.IniEnt[e], n = v.NumPunEnt[e];
    OGRGeometry* geometry = nullptr;
    switch (v.Tipo[e]) {
      case kTipoPunto: {
        auto* point = new OGRPoint();
        // A point entity with no vertices gives an empty point.
        if (n > 0) {
          point->setX(v.X[first]);
          point->setY(v.Y[first]);
          if (has_z_) point->setZ(v.Z[first]);
        }
        geometry = point;
        break;
      }
      case kTipoLinea: {
        auto* line = new OGRLineString();
        FillCurve(*line, first, n);
        geometry = line;
        break;
      }
      default: {
        // A polygon is one ring made of the entity's vertices as they stand; no closing vertex is
        // added here.
        auto* ring = new OGRLinearRing();
        FillCurve(*ring, first, n);
        auto* polygon = new OGRPolygon();
        polygon->addRingDirectly(ring);
        geometry = polygon;
        break;
      }
    }
    // Without heights the geometry is made 2D so it agrees with the layer's flat type.
    if (!has_z_) geometry->flattenTo2D();
    // Null when no reference was found, so geometries carry none rather than an empty one.
    geometry->assignSpatialReference(srs_.IsEmpty() ? nullptr : srs_ref_);
    feature->SetGeometryDirectly(geometry);
    // The caller owns the returned feature.
    return feature.release();
  }

  void FillCurve(OGRSimpleCurve& curve, uint32_t first, uint32_t n) const {
    const VecRecord& v = *vec_;
    curve.setNumPoints(static_cast<int>(n), FALSE);
    for (uint32_t k = 0; k < n; ++k) {
      if (has_z_) {
        curve.setPoint(static_cast<int>(k), v.X[first + k], v.Y[first + k], v.Z[first + k]);
      } else {
        curve.setPoint(static_cast<int>(k), v.X[first + k], v.Y[first + k]);
      }
    }
  }

  VecPtr vec_;
  OGRFeatureDefn* defn_ = nullptr;
  OGRSpatialReference srs_;
  OGRSpatialReference* srs_ref_ = &srs_;  // geometries take a non-const pointer
  bool has_z_ = false;
  uint32_t next_ = 0;
};

class DbvDataset final : public GDALDataset {
 public:
  explicit DbvDataset(std::unique_ptr<DbvLayer> layer) : layer_(std::move(layer)) {}
  int GetLayerCount() override { return 1; }
  OGRLayer* GetLayer(int i) override { return i == 0 ? layer_.get() : nullptr; }
  int TestCapability(const char*) override { return FALSE; }

 private:
  std::unique_ptr<DbvLayer> layer_;
};

// Accepts only an open file with header bytes, not under /vsi, whose extension is DBV in any case,
// because the loader reads the file by its path.
int Identify(GDALOpenInfo* info) {
  return info->fpL && info->nHeaderBytes > 0 && !STARTS_WITH(info->pszFilename, "/vsi") &&
         EQUAL(CPLGetExtension(info->pszFilename), "DBV");
}

GDALDataset* Open(GDALOpenInfo* info) {
  if (!Identify(info) || !(info->nOpenFlags & GDAL_OF_VECTOR)) return nullptr;
  // Only read access is supported; update requests fail with an error.
  if (info->eAccess == GA_Update) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: DBV files are opened read-only",
             info->pszFilename);
    return nullptr;
  }
  VecPtr vec(SetMemVec());
  if (!vec) {
    ReportKelError(CE_Failure, kErrBufferMemory, info->pszFilename);
    return nullptr;
  }
  const std::string path = AbsolutePath(info->pszFilename);
  ClearErrorDetail();
  // Any non-zero code is a failed load and is reported with the file name.
  if (const int code = CargaVec(vec.get(), path.c_str())) {
    ReportKelError(CE_Failure, code, info->pszFilename);
    return nullptr;
  }
  // The layer is named after the file's base name.
  auto layer = std::make_unique<DbvLayer>(CPLGetBasename(info->pszFilename), std::move(vec));
  auto ds = std::make_unique<DbvDataset>(std::move(layer));
  ds->SetDescription(info->pszFilename);
  return ds.release();
}

}  // namespace

void RegisterDbvDriver() {
  // A second call finds the driver already registered and does nothing.
  if (GDALGetDriverByName(kDriverName)) return;
  auto* driver = new GDALDriver();
  driver->SetDescription(kDriverName);
  driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME, "KEL vector file (DBV)");
  driver->SetMetadataItem(GDAL_DMD_EXTENSION, "DBV");
  // Agrees with Identify, which refuses /vsi paths.
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "NO");
  driver->pfnIdentify = Identify;
  driver->pfnOpen = Open;
  GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace kel::gdal
