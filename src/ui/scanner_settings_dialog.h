// "스캐너설정": the scanner to use and its settings, shown as the device
// describes them (a list for fixed choices, a number box for a range, a tick
// for a switch), with the paper size standing for the scan area. Every change
// goes to the device at once, so that settings that depend on others show
// what the device now offers. After "확인" Setup() is what the caller keeps.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/prompter.h"
#include "capture/scanner.h"
#include "capture/scanner_setup.h"

class QComboBox;
class QFormLayout;
class QScrollArea;

namespace kestrova::ui {

class ScannerSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // duplex: "양면" is chosen on the scan page, so a two-sided device shows
  // its two-sided feeding.
  ScannerSettingsDialog(std::vector<capture::ScannerDevice> devices, capture::ScannerSetup remembered, bool duplex,
                        capture::ScannerFactory factory, app::Prompter& prompter, QWidget* parent = nullptr);
  ~ScannerSettingsDialog() override;

  // The device and its shown settings as they are now, and the paper size.
  capture::ScannerSetup Setup() const;

  QComboBox* deviceCombo() const { return deviceCombo_; }
  // The editor of a setting ("opt_resolution"), or the paper box "PaperSizeCombo".
  QWidget* editor(const QString& name) const;

 private:
  void OpenDevice(int index);
  void BuildForm();
  void Change(const std::string& name, const std::string& value);
  void ChangePaper(int index);

  std::vector<capture::ScannerDevice> devices_;
  capture::ScannerSetup remembered_;
  bool duplex_;
  capture::ScannerFactory factory_;
  app::Prompter& prompter_;
  std::unique_ptr<capture::Scanner> scanner_;
  std::vector<capture::ScannerOption> shown_;
  std::string paperSize_;

  QComboBox* deviceCombo_ = nullptr;
  QScrollArea* area_ = nullptr;
};

}  // namespace kestrova::ui
