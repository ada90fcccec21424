/*
 * Builds a read-only, four-page dialog from an image's header and from the reference-system record
 * named in that header. Each value sits in a read-only line edit whose object name is its label,
 * which is how Field finds it again. The reference record is allocated with SetMemRef and released
 * through RefDeleter when the constructor ends. If allocating or loading it fails, the error is
 * shown and the last two pages show a zero-initialised record.
 */
#include "infosheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "../shell/errorbox.h"
#include "kel/paths.h"
#include "kel/refsys.h"
#include "kel/text.h"

namespace kel::ui {
namespace {

// Lets unique_ptr release the record with FreeMemRef when construction ends, after its values have
// been turned into text.
struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};

// Formats with three decimals unless another format is given, as for angles below.
QString Number(double value, const char* format = "%.3f") {
  return QString::fromStdString(FormatC(format, value));
}

QString Text(const char* field, std::size_t size) {
  const std::string_view view = FieldText(field, size);
  // The header field's text is decoded as Latin-1 and trimmed of surrounding blanks.
  return QString::fromLatin1(view.data(), static_cast<int>(view.size())).trimmed();
}

class Page : public QWidget {
 public:
  Page(const QString& object_name, QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    setObjectName(object_name);
  }
  // The label doubles as the object name, so Field(page, label) can find it; the same label on two
  // pages is told apart by the page.
  void Add(const QString& label, const QString& value) {
    auto* field = new QLineEdit(value, this);
    field->setReadOnly(true);
    field->setObjectName(label);
    field->setMinimumWidth(260);
    form_->addRow(label, field);
  }
  // Disabled so it only displays; it has no object name, so Field cannot return it.
  void AddCheck(const QString& label, bool checked) {
    auto* box = new QCheckBox(label, this);
    box->setChecked(checked);
    box->setEnabled(false);
    form_->addRow(QString(), box);
  }

 private:
  QFormLayout* form_;
};

}  // namespace

InfoSheet::InfoSheet(ImgRecord& img, QWidget* parent) : QDialog(parent) {
  setObjectName("Informacion");
  setWindowTitle(QStringLiteral("Informacion"));
  const CabRecord& cab = *img.cab;
  tabs_ = new QTabWidget(this);

  auto* general = new Page("151", tabs_);
  general->Add("Cabecera", Text(cab.file_names[0], kPathField));
  general->Add("Sensor", Text(cab.sensor, kWordField));
  general->Add("Descripcion", Text(cab.description, kTextField));
  general->Add("Tipo de datos", Text(cab.data_type, kWordField));
  general->Add("Bandas", QString::number(cab.band_count));
  general->Add("Version", Text(cab.version, kVersionField));
  // Checked only when HayPal returns kOk.
  general->AddCheck("Paleta", HayPal(&img) == kOk);
  tabs_->addTab(general, QStringLiteral("General "));

  auto* geometry = new Page("172", tabs_);
  geometry->Add("Tipo de coordenadas", Text(cab.coord_type, kWordField));
  geometry->Add("Unidad", Text(cab.unit, kWordField));
  geometry->Add("Columnas", QString::number(cab.columns));
  geometry->Add("Filas", QString::number(cab.rows));
  geometry->Add("Min.X", Number(cab.min_x));
  geometry->Add("Max.X", Number(cab.max_x));
  geometry->Add("Min.Y", Number(cab.min_y));
  geometry->Add("Max.Y", Number(cab.max_y));
  geometry->Add("Celda X", Number(cab.cell_x));
  geometry->Add("Celda Y", Number(cab.cell_y));
  tabs_->addTab(geometry, QStringLiteral("Geometria"));

  std::unique_ptr<RefRecord, RefDeleter> ref(SetMemRef());
  char name[kWordField];
  // The copy with a forced final '\0' gives CargaRef a terminated name even when the header field
  // fills all kWordField bytes.
  std::memcpy(name, cab.ref_system, sizeof name);
  name[kWordField - 1] = '\0';
  // A failed allocation is reported as kErrSysRefMemory without trying to load. The error box is
  // parented to the caller's widget because the sheet is not shown yet.
  int code = ref ? CargaRef(ref.get(), name) : kErrSysRefMemory;
  if (code != kOk) ShowError(code, parent);
  // On failure the pages read from this zeroed record, showing zeros and empty texts.
  const RefRecord empty{};
  const RefRecord& r = code == kOk ? *ref : empty;
  auto* system = new Page("174", tabs_);
  system->Add("Sistema", Text(cab.ref_system, kWordField));
  system->Add("Proyeccion", Text(r.Proyec, sizeof r.Proyec));
  system->Add("Elipsoide", Text(r.Elipsoide, sizeof r.Elipsoide));
  system->Add("dx", QString::number(r.dx));
  system->Add("dy", QString::number(r.dy));
  system->Add("dz", QString::number(r.dz));
  system->Add("l0", Number(r.l0, "%.6f"));
  system->Add("f0", Number(r.f0, "%.6f"));
  system->Add("X0", Number(r.X0));
  system->Add("Y0", Number(r.Y0));
  tabs_->addTab(system, QStringLiteral("Sistema de referencia"));

  auto* projection = new Page("175", tabs_);
  projection->Add("lcp", Number(r.lcp, "%.6f"));
  projection->Add("fp1", Number(r.fp1, "%.6f"));
  projection->Add("fve", Number(r.fve, "%.6f"));
  projection->Add("femc", Number(r.femc, "%.6f"));
  projection->Add("fecp", Number(r.fecp, "%.6f"));
  projection->Add("fcp", Number(r.fcp, "%.6f"));
  projection->Add("fp2", Number(r.fp2, "%.6f"));
  projection->Add("lbp", Number(r.lbp, "%.6f"));
  projection->Add("hpse", Number(r.hpse, "%.6f"));
  tabs_->addTab(projection, QStringLiteral("Parametros"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

// Pages are numbered in tab order 0 to 3; an unknown label gives an empty string.
QString InfoSheet::Field(int page, const QString& label) const {
  auto* field = tabs_->widget(page)->findChild<QLineEdit*>(label);
  return field ? field->text() : QString();
}

}  // namespace kel::ui
