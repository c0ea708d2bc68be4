// The scan run of the scan page: pages taken from the scanner one by one,
// each turned as its side asks, written into the document folder under the
// applicant's name, and the list of what was written.
//
// Single pages go to base(001).JPG, base(002).JPG … (TIF when JPEG cannot be
// written); a page whose file could not be written is not counted and its
// number is used again. In multi-page mode with "PDF 파일저장" every page goes
// into base.pdf; with "JPG 파일저장" pages are written as single pages, since
// one JPEG holds one picture, and the viewer finds them by those names.
//
// With two-sided scanning on a device that can do it, pages come front,
// back, front, back …: back pages take the back rotation and are listed
// beside their front page.
//
// The run may go on a worker thread: it talks to nobody but the scanner and
// the progress callback, and returns what the page should tell the user.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "capture/scanner.h"
#include "capture/scanner_setup.h"
#include "grid/sheet_grid.h"

namespace kestrova::capture {

enum class SaveMode { Jpg, Pdf };

// The number at the start of a rotation text: "90도 회전" 90, "회전없음" 0.
int RotationOf(std::string_view text);

// The typed name, or the time of the scan as "YYMMDD-hhnnss" when it is
// empty (blanks count as empty).
std::string ScanBaseName(std::string_view typed, const std::tm& now);

// base + "(" + the page as three digits + ")." + format: "1001(002).JPG".
std::string PageFileName(std::string_view base, int page, std::string_view format);

struct ScanRequest {
  std::filesystem::path folder;
  std::string baseName;  // must be a safe file name (app::IsSafeFileName)
  bool duplex = false;
  int frontRotation = 0;
  int backRotation = 0;
  SaveMode saveMode = SaveMode::Jpg;
  bool multipage = true;
  ScannerSetup setup;  // applied to the device once it is open
};

struct ScannedFile {
  std::string name;
  bool back = false;
};

struct ScanOutcome {
  // -1: no scanner can be reached; 0: the scanner is not ready, or the run
  // was in multi-page mode; otherwise the pages written in single-page mode.
  int result = 0;
  bool twoSided = false;  // pages alternated front and back
  std::vector<ScannedFile> files;  // the files written, in scan order
  int pages = 0;                   // pages scanned and kept
  bool askFolder = false;          // "저장 폴더를 여시겠습니까?" is due
  std::string notice;  // told with the caption "확인" (no scanner, not ready)
  std::string error;   // told with the caption "에러" (a failed scan or file)
};

// Called on the thread of the run after every page kept.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void PageDone(int pages) = 0;
};

ScanOutcome RunScan(Scanner& scanner, const ScanRequest& request, ScanProgress* progress = nullptr);

// The scan list's columns and headers for a run: column 1 "앞면" and, when
// two-sided scanning is chosen, column 2 "뒷면"; further columns up to 10
// are hidden (10 keeps the folder). Rows below the header are dropped.
void ResetScanList(grid::SheetGrid& list, bool twoSided);
// One row per sheet: its number, the front file, the back file, the folder.
void FillScanList(grid::SheetGrid& list, const ScanOutcome& outcome, const std::filesystem::path& folder);

inline constexpr int kScanListFolderColumn = 10;

}  // namespace kestrova::capture
