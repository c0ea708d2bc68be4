// Scanners for tests. SaneTestDevice points SANE (through SANE_CONFIG_DIR)
// at a private configuration folder that enables only SANE's own "test"
// back end, a virtual device, so that no hardware is touched; NoSaneDevice
// enables no back end at all. FeederOf lets a device's feeder hold a chosen
// number of pages. FakeScanner hands out pages a test made itself.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/sane_scanner.h"
#include "capture/scanner.h"
#include "support/scratch_folder.h"

namespace kestrova::test {

// SANE reads SANE_CONFIG_DIR once per process and keeps the folder it
// named, so every test of a process shares one folder; each SaneConfig
// writes its own files into it before SANE starts.
//
// The test device's library is also kept loaded for the whole process: SANE
// unloads it when it stops, and the leak checker could then not tell that
// the buffer the device loses on a cancel is the device's own (the
// suppression file sane_test_device.supp names the library).
class SaneConfig {
 public:
  explicit SaneConfig(const std::string& backends, const std::string& testConf = "") {
    const std::filesystem::path& folder = Folder();
    std::ofstream(folder / "dll.conf", std::ios::trunc) << backends;
    std::ofstream(folder / "test.conf", std::ios::trunc) << testConf;
  }
  SaneConfig(const SaneConfig&) = delete;
  SaneConfig& operator=(const SaneConfig&) = delete;

 private:
  static const std::filesystem::path& Folder() {
#ifdef KESTROVA_SANE_BACKEND_DIR
    static void* const kept =
        ::dlopen(KESTROVA_SANE_BACKEND_DIR "/libsane-test.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    (void)kept;
#endif
    static const ScratchFolder folder;
    static const bool named = ::setenv("SANE_CONFIG_DIR", folder.Path().c_str(), 1) == 0;
    (void)named;
    return folder.Path();
  }
};

// One virtual device "test:0": grey, 8 bits, 50 dpi, 80 × 100 mm (157 × 196
// pixels), a flatbed until "source" says otherwise. extra adds lines of the
// back end's configuration ("test-picture \"Color pattern\"").
class SaneTestDevice : public SaneConfig {
 public:
  static constexpr const char* kName = "test:0";
  explicit SaneTestDevice(const std::string& extra = "")
      : SaneConfig("test\n", "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n" + extra) {}
};

class NoSaneDevice : public SaneConfig {
 public:
  NoSaneDevice() : SaneConfig("") {}
};

// Passes everything to the device, but its feeder holds `pages` pages.
class FeederOf : public capture::Scanner {
 public:
  FeederOf(std::unique_ptr<capture::Scanner> device, int pages) : device_(std::move(device)), left_(pages) {}
  bool Available() override { return device_->Available(); }
  capture::ScanStatus Open() override {
    const capture::ScanStatus s = device_->Open();
    if (s == capture::ScanStatus::Good) device_->SetOption("source", "Automatic Document Feeder");
    return s;
  }
  void Close() override { device_->Close(); }
  std::string DeviceName() const override { return device_->DeviceName(); }
  bool CanDuplex() override { return device_->CanDuplex(); }
  bool SetDuplex(bool on) override { return device_->SetDuplex(on); }
  bool HasFeeder() override { return true; }
  capture::ScanStatus ScanPage(QImage& page) override {
    if (left_ <= 0) return capture::ScanStatus::NoDocuments;
    --left_;
    return device_->ScanPage(page);
  }
  void EndBatch() override { device_->EndBatch(); }
  void Cancel() override { device_->Cancel(); }
  std::vector<capture::ScannerOption> Options() override { return device_->Options(); }
  bool SetOption(std::string_view name, std::string_view value) override { return device_->SetOption(name, value); }

 private:
  std::unique_ptr<capture::Scanner> device_;
  int left_;
};

// A feeder of prepared pages; two-sided when asked to be.
class FakeScanner : public capture::Scanner {
 public:
  explicit FakeScanner(std::vector<QImage> pages, bool canDuplex = false)
      : pages_(std::move(pages)), canDuplex_(canDuplex) {}
  bool Available() override { return true; }
  capture::ScanStatus Open() override { return capture::ScanStatus::Good; }
  void Close() override {}
  std::string DeviceName() const override { return "fake"; }
  bool CanDuplex() override { return canDuplex_; }
  bool SetDuplex(bool on) override {
    duplex = on && canDuplex_;
    return on == duplex;
  }
  bool HasFeeder() override { return true; }
  capture::ScanStatus ScanPage(QImage& page) override {
    if (next_ >= pages_.size()) return endStatus;
    page = pages_[next_++];
    return capture::ScanStatus::Good;
  }
  void EndBatch() override {}
  void Cancel() override {}
  std::vector<capture::ScannerOption> Options() override { return {}; }
  bool SetOption(std::string_view, std::string_view) override { return false; }

  bool duplex = false;
  capture::ScanStatus endStatus = capture::ScanStatus::NoDocuments;  // once the pages are out

 private:
  std::vector<QImage> pages_;
  std::size_t next_ = 0;
  bool canDuplex_;
};

}  // namespace kestrova::test
