// The demo flight: its photographs are ordinary scans that orient back to the cameras they
// were taken with, and their control points lie where their rays meet the elevation model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "demo.h"
#include "flight.h"
#include "kel/image.h"
#include "kel/orient.h"
#include "kel/space.h"
#include "testsupport.h"

namespace kel::demo {
namespace {

struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};

TEST(DemoFlight, PhotographsOrientBackToTheirCameras) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 256;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  const DemoFlightPlan plan = PlanDemoFlight(small, 380000.0, 4449280.0);
  const std::string fly = dir / "VUELO.FLY";
  for (int p = 0; p < kFlightPhotos; ++p) {
    SCOPED_TRACE(p + 1);
    std::unique_ptr<FotRecord, FotDeleter> fot(SetMemFot());
    ASSERT_EQ(OriFotExt(fot.get(), 1, p + 1, fly.c_str(), 10), kOk);
    EXPECT_GE(fot->Ext->NPuntos, 9);
    EXPECT_GE(fot->Rel->NPuntosRel, 5);
    EXPECT_EQ(fot->HayMde, 1);
    const DemoCamera& cam = plan.cameras[p];
    const ExtRecord& e = *fot->Ext;
    // The stored coordinates are rounded to the millimetre and the thousandth of a pixel.
    EXPECT_NEAR(std::remainder(e.Omega - cam.omega, 2 * std::numbers::pi), 0, 2e-5);
    EXPECT_NEAR(std::remainder(e.Phi - cam.phi, 2 * std::numbers::pi), 0, 2e-5);
    EXPECT_NEAR(std::remainder(e.Kappa - cam.kappa, 2 * std::numbers::pi), 0, 2e-5);
    EXPECT_NEAR(e.X0, cam.X0, 0.05);
    EXPECT_NEAR(e.Y0, cam.Y0, 0.05);
    // Ordinary scans: the usual angles of a vertical photograph, the north of the scene at
    // the top of the picture and the east on the right.
    EXPECT_LT(std::fabs(e.Omega) + std::fabs(e.Phi) + std::fabs(e.Kappa), 0.1);
    const PuntoExt* north = &e.Puntos[0];
    const PuntoExt* east = &e.Puntos[0];
    for (int i = 1; i < e.NPuntos; ++i) {
      if (e.Puntos[i].Y > north->Y) north = &e.Puntos[i];
      if (e.Puntos[i].X > east->X) east = &e.Puntos[i];
    }
    EXPECT_LT(north->Fila, 400);
    EXPECT_GT(east->Col, 624);
    // Each control point's image position leads down to it on the photograph's elevation
    // model.
    ElevationModel model;
    ASSERT_EQ(model.Load(fot->NomMde), kOk);
    for (int i = 0; i < e.NPuntos; ++i) {
      const PuntoExt& q = e.Puntos[i];
      double X, Y, Z;
      ASSERT_EQ(GroundOnModel(*fot, model, q.Col, q.Fila, X, Y, Z), kOk);
      EXPECT_NEAR(X, q.X, 0.03);
      EXPECT_NEAR(Y, q.Y, 0.03);
      EXPECT_NEAR(Z, q.Z, 0.03);
    }
    // The report's camera height is where the camera was.
    const std::string report = dir / "ORIENTA.TXT";
    ASSERT_EQ(FileExt(fot.get(), report.c_str()), kOk);
    const std::string text = test::ReadFile(report);
    const auto at = text.find("Z0=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(text.substr(at + 3)), cam.elevation, 0.05);
    // The image of the photograph loads and is the size the flight says.
    ImgRecord* img = SetMemImg();
    ASSERT_EQ(CargaImg(img, fot->NomImg), kOk);
    EXPECT_EQ(img->cab->columns, 1024);
    FreeMemImg(img);
  }
}

}  // namespace
}  // namespace kel::demo
