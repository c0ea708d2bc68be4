/*
 * A dialog for choosing a scanner and editing its settings live on the opened device. Choosing a
 * device releases the previous one and opens the new one with the remembered setup and the duplex
 * choice. The form is then built from the options the device reports. Each edit goes to the device
 * at once, and the form is rebuilt afterwards from what the device then reports, so settings that
 * changed along with it show their new values. Setup reads back the chosen device name, the shown
 * options' current values and the paper size for storing.
 */
#include "ui/scanner_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/widget_helpers.h"

namespace kestrova::ui {
namespace {

// Uses the explicit length, so a string_view that is not null-terminated converts correctly.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The settings every document scan is about come first, in Korean.
struct KnownSetting {
  std::string_view name;
  const char* label;
};
// Table order is display order; every other option ranks after these.
constexpr KnownSetting kKnown[] = {
    {"source", "급지 방식"}, {"mode", "색상 모드"}, {"resolution", "해상도"}, {"depth", "비트 수"}};

int KnownRank(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kKnown); ++i)
    if (kKnown[i].name == name) return static_cast<int>(i);
  // Unknown names all share the rank one past the table, so the stable sort keeps them in the
  // device's order.
  return static_cast<int>(std::size(kKnown));
}

QString LabelOf(const capture::ScannerOption& o) {
  for (const KnownSetting& k : kKnown)
    if (k.name == o.name) return QString::fromUtf8(k.label);
  // Options outside the table use the device's own title.
  return ToQ(o.title);
}

// A fixed-point setting that moves in whole steps (resolutions often do) is
// shown as a whole number.
bool WholeSteps(const capture::ScannerOption& o) {
  // E.g. step 1, min 50, max 1200 qualifies, while step 0.5 or min 0.5 does not; the 1e9 cap keeps
  // the max within QSpinBox's int range.
  return o.step >= 1 && o.step == std::floor(o.step) && o.min == std::floor(o.min) && o.max <= 1e9;
}

std::string NumberText(double v) {
  // Whole values print without a fraction, e.g. 300.0 gives 300; others keep up to 10 significant
  // digits, e.g. 12.5.
  if (v == std::floor(v)) return std::to_string(static_cast<long long>(v));
  return QString::number(v, 'g', 10).toStdString();
}

}  // namespace

ScannerSettingsDialog::ScannerSettingsDialog(std::vector<capture::ScannerDevice> devices,
                                             capture::ScannerSetup remembered, bool duplex,
                                             capture::ScannerFactory factory, app::Prompter& prompter,
                                             QWidget* parent)
    : QDialog(parent),
      devices_(std::move(devices)),
      remembered_(std::move(remembered)),
      duplex_(duplex),
      factory_(std::move(factory)),
      prompter_(prompter),
      paperSize_(remembered_.paperSize) {
  setObjectName("ScannerSettingsDialog");
  setWindowTitle(QStringLiteral("스캐너설정"));

  deviceCombo_ = new QComboBox(this);
  deviceCombo_->setObjectName("DeviceCombo");
  int current = 0;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    deviceCombo_->addItem(ToQ(devices_[i].label + "  [" + devices_[i].name + "]"));
    // Preselects the remembered device; when it is not in the list, the first device is chosen.
    if (devices_[i].name == remembered_.device) current = static_cast<int>(i);
  }
  auto* deviceLabel = new QLabel(QStringLiteral("스캐너:"), this);
  deviceLabel->setBuddy(deviceCombo_);
  area_ = new QScrollArea(this);
  area_->setObjectName("SettingsArea");
  area_->setWidgetResizable(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("확인"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName("SettingsOkButton");
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("취소"));

  auto* top = new QHBoxLayout;
  top->addWidget(deviceLabel);
  top->addWidget(deviceCombo_, 1);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top);
  box->addWidget(area_, 1);
  box->addWidget(buttons);
  resize(460, 480);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The index is set before the handler is connected, so OpenDevice runs only once, from the call
  // below.
  deviceCombo_->setCurrentIndex(current);
  connect(deviceCombo_, &QComboBox::currentIndexChanged, this, &ScannerSettingsDialog::OpenDevice);
  OpenDevice(current);
}

ScannerSettingsDialog::~ScannerSettingsDialog() = default;

void ScannerSettingsDialog::OpenDevice(int index) {
  // The old device is released before the new one is made.
  scanner_.reset();
  shown_.clear();
  if (index >= 0 && index < static_cast<int>(devices_.size())) {
    WaitCursor wait;
    scanner_ = factory_(devices_[static_cast<std::size_t>(index)].name);
    const capture::ScanStatus status = scanner_->Open();
    // An open failure leaves no scanner, and the form then only says that there is none to read.
    if (status != capture::ScanStatus::Good) {
      scanner_.reset();
      prompter_.Message("스캐너를 사용할 수 없습니다: " + capture::StatusText(status), "확인",
                        app::Prompter::Icon::Warning);
    } else {
      // The remembered setup is applied to whichever device opened; duplex is set only on devices
      // that offer it.
      capture::ApplyScannerSetup(*scanner_, remembered_);
      if (scanner_->CanDuplex()) scanner_->SetDuplex(duplex_);
    }
  }
  BuildForm();
}

void ScannerSettingsDialog::BuildForm() {
  // A new form is built each time; setWidget at the end deletes the old form with all its editors.
  auto* form = new QWidget;
  form->setObjectName("SettingsForm");
  auto* layout = new QFormLayout(form);
  shown_.clear();
  if (scanner_) {
    // Only options that ShownInSettings accepts and that are not advanced are listed.
    for (capture::ScannerOption& o : scanner_->Options())
      if (capture::ShownInSettings(o) && !o.advanced) shown_.push_back(std::move(o));
    // The stable sort puts known settings first in table order, and keeps the rest in device
    // order.
    std::stable_sort(shown_.begin(), shown_.end(), [](const auto& a, const auto& b) {
      return KnownRank(a.name) < KnownRank(b.name);
    });
  }
  auto addRow = [&](const capture::ScannerOption& o, QWidget* editor) {
    editor->setObjectName(ToQ("opt_" + o.name));
    editor->setToolTip(ToQ(o.description));
    layout->addRow(LabelOf(o) + ':', editor);
  };
  for (const capture::ScannerOption& o : shown_) {
    // The name is copied because the lambdas outlive this loop's o, and shown_ is cleared on every
    // rebuild.
    const std::string name = o.name;
    if (o.kind == capture::ScannerOption::Kind::Bool) {
      auto* box = new QCheckBox(form);
      // Bool options hold 1 or 0 as text.
      box->setChecked(o.value == "1");
      connect(box, &QCheckBox::toggled, this, [this, name](bool on) { Change(name, on ? "1" : "0"); });
      addRow(o, box);
    } else if (!o.choices.empty()) {
      auto* box = new QComboBox(form);
      // The item text carries the unit, e.g. 300 dpi, while the item data keeps the bare value 300
      // that is sent back to the device.
      for (const std::string& c : o.choices) box->addItem(ToQ(c + (o.unit.empty() ? "" : " " + o.unit)), ToQ(c));
      // A value that is not in the list selects the first item.
      box->setCurrentIndex(std::max(0, box->findData(ToQ(o.value))));
      // activated fires only on a user's choice, not on setCurrentIndex, so building the form
      // sends nothing to the device.
      connect(box, &QComboBox::activated, this,
              [this, name, box](int) { Change(name, box->currentData().toString().toStdString()); });
      addRow(o, box);
    } else if (o.hasRange && (o.kind == capture::ScannerOption::Kind::Int || WholeSteps(o))) {
      auto* box = new QSpinBox(form);
      box->setRange(static_cast<int>(o.min), static_cast<int>(o.max));
      if (o.step >= 1) box->setSingleStep(static_cast<int>(o.step));
      // Rounded from the text, e.g. 299.6 shows as 300.
      box->setValue(static_cast<int>(std::lround(QString::fromStdString(o.value).toDouble())));
      if (!o.unit.empty()) box->setSuffix(ToQ(" " + o.unit));
      // With keyboard tracking off, typing sends one change when it is done, not one per
      // keystroke, and each change rebuilds the form.
      box->setKeyboardTracking(false);
      connect(box, &QSpinBox::valueChanged, this, [this, name](int v) { Change(name, std::to_string(v)); });
      addRow(o, box);
    } else if (o.hasRange) {
      auto* box = new QDoubleSpinBox(form);
      // Two decimals, so finer device values are rounded in the box.
      box->setDecimals(2);
      box->setRange(o.min, o.max);
      if (o.step > 0) box->setSingleStep(o.step);
      box->setValue(QString::fromStdString(o.value).toDouble());
      if (!o.unit.empty()) box->setSuffix(ToQ(" " + o.unit));
      box->setKeyboardTracking(false);
      connect(box, &QDoubleSpinBox::valueChanged, this, [this, name](double v) { Change(name, NumberText(v)); });
      addRow(o, box);
    } else {
      // Every other option is free text, sent when editing ends.
      auto* edit = new QLineEdit(ToQ(o.value), form);
      connect(edit, &QLineEdit::editingFinished, this,
              [this, name, edit] { Change(name, edit->text().toStdString()); });
      addRow(o, edit);
    }
  }
  // The paper size row appears only when TakesPaperSize accepts the device's options.
  if (scanner_ && capture::TakesPaperSize(scanner_->Options())) {
    auto* paper = new QComboBox(form);
    paper->setObjectName("PaperSizeCombo");
    // Empty data means the device's own area; choosing it empties paperSize_, and ChangePaper then
    // applies nothing.
    paper->addItem(QStringLiteral("(스캐너 설정대로)"), QString());
    for (const capture::PaperSize& p : capture::PaperSizes()) paper->addItem(ToQ(p.label), ToQ(p.name));
    paper->setCurrentIndex(std::max(0, paper->findData(ToQ(paperSize_))));
    connect(paper, &QComboBox::activated, this, &ScannerSettingsDialog::ChangePaper);
    // Inserted as the fourth row, or last when the form is shorter.
    layout->insertRow(std::min(3, layout->rowCount()), QStringLiteral("용지 크기:"), paper);
  }
  if (!scanner_) layout->addRow(new QLabel(QStringLiteral("설정을 읽을 스캐너가 없습니다."), form));
  area_->setWidget(form);  // the old form goes
}

void ScannerSettingsDialog::Change(const std::string& name, const std::string& value) {
  // Without a device there is nothing to set.
  if (!scanner_) return;
  // A refused value is only reported; the form is rebuilt either way and shows the value the
  // device kept.
  if (!scanner_->SetOption(name, value))
    prompter_.Message("스캐너가 이 값을 받지 않습니다: " + name + " = " + value, "확인", app::Prompter::Icon::Warning);
  // Other settings may have changed with it; rebuilt after this signal.
  QMetaObject::invokeMethod(this, &ScannerSettingsDialog::BuildForm, Qt::QueuedConnection);
}

void ScannerSettingsDialog::ChangePaper(int index) {
  // The combo is looked up by name in the current form, because each rebuild makes a new one.
  const auto* paper = qobject_cast<QComboBox*>(editor("PaperSizeCombo"));
  if (!scanner_ || paper == nullptr) return;
  paperSize_ = paper->itemData(index).toString().toStdString();
  // Applies only the paper size, through a setup with no device and no options.
  if (!paperSize_.empty()) capture::ApplyScannerSetup(*scanner_, {"", {}, paperSize_});
}

// Values are read back from the open device rather than from the editors, so a value the device
// adjusted is the one stored.
capture::ScannerSetup ScannerSettingsDialog::Setup() const {
  capture::ScannerSetup setup;
  const int index = deviceCombo_->currentIndex();
  // An index outside the device list leaves the device name empty.
  if (index >= 0 && index < static_cast<int>(devices_.size())) setup.device = devices_[static_cast<std::size_t>(index)].name;
  if (scanner_) {
    for (const capture::ScannerOption& o : scanner_->Options())
      if (capture::ShownInSettings(o) && !o.advanced) setup.options.emplace_back(o.name, o.value);
  }
  setup.paperSize = paperSize_;
  return setup;
}

QWidget* ScannerSettingsDialog::editor(const QString& name) const {
  // Null when no form is set or when no child has that name.
  return area_->widget() ? area_->widget()->findChild<QWidget*>(name) : nullptr;
}

}  // namespace kestrova::ui
