// The fit report (.FIT): coefficients of the final-to-initial polynomials, residuals and
// the root-mean-square error, in a fixed layout.
#include <string>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/fit.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {

// Builds the report in a fixed order: the constant banner, the file name and unit, the degree, one
// coefficient row per term, then the residuals and the root-mean-square error. Only the
// CoefA/CoefB polynomials, which give the initial coordinates from the final ones, are printed.
std::string FormatFitReport(const FitRecord& fit) {
  std::string out =
      "\n\n"
      "***************************************\n"
      "* AJUSTE POLINOMICO MINIMO CUADRATICO *\n"
      "***************************************\n"
      "\nPrototipo (grado 3):\n\n"
      "X=a0+a1x+a2y+a3x^2+a4xy+a5y^2+a6x^3+a7x^2y+a8xy^2+a9y^3\n"
      "Y=b0+b1x+b2y+b3x^2+b4xy+b5y^2+b6x^3+b7x^2y+b8xy^2+b9y^3\n\n";
  const std::string_view file = FieldText(fit.NomFile, sizeof fit.NomFile);
  const std::string_view unit = FieldText(fit.Unidad, sizeof fit.Unidad);
  // The precision argument of "%.*s" bounds the output to the view's size, so the view need not
  // end in a null character.
  out += FormatC("\n Fichero :%.*s\n", static_cast<int>(file.size()), file.data());
  out += FormatC("\n Unidad coord finales :%.*s\n", static_cast<int>(unit.size()), unit.data());
  out += FormatC(" Grado del polinomio : %d\n\n", fit.Grado);
  const int m = FitTermCount(fit.Grado);
  for (int k = 0; k < m; ++k) {
    // Dividing by the term's scale prints the true coefficient. A stored CoefA[1] of 2000 prints
    // as "a1=2.00". Degree 1 stops after a2.
    out += FormatC("a%d=%14.2f  b%d=%14.2f \n", k, fit.CoefA[k] / kFitScale[k], k,
                   fit.CoefB[k] / kFitScale[k]);
  }
  out += "\n";
  // Both residual arrays are needed; if either is null, the report prints the "Perdida memoria de
  // Errores" line instead of the residuals.
  if (fit.ResX && fit.ResY) {
    out += "Residuos en x e y (en unidades iniciales): \n\n";
    for (int i = 0; i < fit.NumPun; ++i) {
      // A sign flag has no effect on an unsigned identifier: printed as "%8lu".
      out += FormatC("Id: %8lu   %12.3f    %12.3f   \n",
                     static_cast<unsigned long>(fit.Id ? fit.Id[i] : 0), fit.ResX[i], fit.ResY[i]);
    }
    out += "\n";
  } else {
    out += "Perdida memoria de Errores\n";
  }
  // Emc is printed whichever branch ran above.
  out += FormatC("raiz del error medio cuadratico : %12.3f\n\n", fit.Emc);
  return out;
}

}  // namespace kel

using namespace kel;

extern "C" int Fileadjustlib(FitRecord* fit) {
  // A null record, one with no points, or one with a degree outside 1..3 returns the same code,
  // and no file is written.
  if (!fit || fit->NumPun == 0 || FitTermCount(fit->Grado) == 0) return kErrControlPointsNumber;
  return Guarded([&]() -> int {
    char prefix[KEL_PATH_MAX + 1];
    if (const int code = ExtPrefi(fit->NomFile, prefix)) return code;
    // The tests expect PUNTOS.REC to yield PUNTOS.FIT in the same directory.
    const std::string path = std::string(prefix) + ".FIT";
    if (path.size() > KEL_PATH_MAX) return kErrFileName;
    return WriteFileAtomically(path, FormatFitReport(*fit), kErrOpenFile, kErrCloseFile);
  });
}
