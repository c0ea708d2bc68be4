// The scanner as the scan commands see it: whether one can be reached,
// opening it, its two-sided feeding, one page at a time as an image, a
// cancel that may come from another thread, and its settings for the
// settings dialog. The program's device is the SANE one (sane_scanner.h);
// tests put their own behind this interface.
//
// Pages are QImages whose dots per metre carry the scan resolution, so that
// a page written as a file or a PDF page keeps its real size.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::capture {

// How a scan step ended.
enum class ScanStatus {
  Good,
  NoDocuments,  // the feeder is empty
  Cancelled,
  Jammed,
  CoverOpen,
  DeviceBusy,
  IoError,
  NoMemory,
  AccessDenied,
  Invalid,  // the device refused a value, or sent a page we cannot take
  Unsupported,
  Failed,
};

// The Korean sentence for a status; empty for Good.
std::string StatusText(ScanStatus status);

struct ScannerDevice {
  std::string name;   // what opens it, e.g. "test:0"
  std::string label;  // maker, model and kind, for people
};

// One setting of the device, as the settings dialog shows it. Values travel
// as text: "1"/"0" for switches, decimal numbers, or the text itself.
struct ScannerOption {
  enum class Kind { Bool, Int, Fixed, Text };
  std::string name;  // the device's own name: "resolution", "mode", "source"
  std::string title;
  std::string description;
  std::string unit;  // "dpi", "mm", "px", "%" or ""
  Kind kind = Kind::Text;
  std::vector<std::string> choices;  // a fixed list of values, when the device gives one
  bool hasRange = false;
  double min = 0, max = 0, step = 0;  // step 0: any value in the range
  std::string value;
  bool advanced = false;
};

class Scanner {
 public:
  virtual ~Scanner() = default;

  // Whether a device can be reached at all.
  virtual bool Available() = 0;
  // Opens the device; Good when it is ready to scan.
  virtual ScanStatus Open() = 0;
  virtual void Close() = 0;
  // The device opened (or to be opened); empty when none is known.
  virtual std::string DeviceName() const = 0;

  // Whether the open device can scan both sides of a sheet, and switching
  // that on or off. Two-sided pages come front, back, front, back …
  virtual bool CanDuplex() = 0;
  virtual bool SetDuplex(bool on) = 0;
  // Whether pages come from a feeder, so that another may wait after each.
  virtual bool HasFeeder() = 0;

  // Scans one page. NoDocuments: the feeder has no more.
  virtual ScanStatus ScanPage(QImage& page) = 0;
  // Ends a run of pages (after the last one, however it ended).
  virtual void EndBatch() = 0;
  // May be called from any thread: the page being scanned stops with
  // Cancelled, and so does every later ScanPage.
  virtual void Cancel() = 0;

  // The settings of the open device, in the device's order.
  virtual std::vector<ScannerOption> Options() = 0;
  // False when the device has no such setting or refuses the value.
  virtual bool SetOption(std::string_view name, std::string_view value) = 0;
};

// Makes the scanner for a device name; an empty name means the first device.
using ScannerFactory = std::function<std::unique_ptr<Scanner>(const std::string& device)>;

}  // namespace kestrova::capture
