#include "capture/scan_run.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "capture/image_files.h"
#include "text/atomic_file.h"
#include "text/strings.h"

namespace kestrova::capture {
namespace fs = std::filesystem;

namespace {

void AddError(std::string& errors, std::string_view error) {
  if (error.empty()) return;
  if (!errors.empty()) errors += '\n';
  errors += error;
}

// Where the pages of a run go, page by page.
struct PageSink {
  const ScanRequest& request;
  ScanOutcome& outcome;
  std::optional<PdfFile> pdf;
  std::string format = PageFormat();
  std::string writeError;  // the first page that could not be written

  PageSink(const ScanRequest& r, ScanOutcome& o) : request(r), outcome(o) {
    if (request.multipage && request.saveMode == SaveMode::Pdf) pdf.emplace(request.folder / (request.baseName + ".pdf"));
  }

  // False when no further page can be taken (the PDF failed).
  bool Take(const QImage& page, bool back) {
    if (pdf) {
      if (!pdf->AddPage(page)) {
        writeError = pdf->Error();
        return false;
      }
      ++outcome.pages;
      return true;
    }
    const std::string name = PageFileName(request.baseName, outcome.pages + 1, format);
    const fs::path file = request.folder / name;
    const std::string error = WritePageFile(page, file);
    // A page not written is not counted: its number goes to the next page.
    if (!error.empty() || !text::IsRegularFile(file)) {
      if (writeError.empty()) writeError = error.empty() ? "파일을 저장할 수 없습니다: " + file.string() : error;
      return true;
    }
    ++outcome.pages;
    outcome.files.push_back({name, back});
    return true;
  }

  void Finish() {
    if (!pdf || outcome.pages == 0) return;
    const std::string error = pdf->Commit();
    if (error.empty()) {
      outcome.files.push_back({request.baseName + ".pdf", false});
    } else {
      writeError = error;
      outcome.pages = 0;
    }
  }
};

}  // namespace

int RotationOf(std::string_view text) {
  text = text::Trim(text);
  int value = 0;
  std::size_t i = 0;
  for (; i < text.size() && i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return i == 0 ? 0 : value;
}

std::string ScanBaseName(std::string_view typed, const std::tm& now) {
  const std::string_view name = text::Trim(typed);
  if (!name.empty()) return std::string(name);
  char buf[32];
  std::strftime(buf, sizeof buf, "%y%m%d-%H%M%S", &now);
  return buf;
}

std::string PageFileName(std::string_view base, int page, std::string_view format) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", page);
  return std::string(base) + "(" + number + ")." + std::string(format);
}

ScanOutcome RunScan(Scanner& scanner, const ScanRequest& request, ScanProgress* progress) {
  ScanOutcome out;
  std::error_code ec;
  fs::create_directories(request.folder, ec);
  if (!scanner.Available()) {
    out.result = -1;
    out.notice = "스캐너를 찾을 수 없습니다. 스캐너의 연결과 전원을 확인하세요.";
    return out;
  }
  if (const ScanStatus opened = scanner.Open(); opened != ScanStatus::Good) {
    out.notice = "스캐너를 사용할 수 없습니다: " + StatusText(opened);
    return out;
  }
  ApplyScannerSetup(scanner, request.setup);
  // The sides box decides, whatever the remembered feeding.
  if (scanner.CanDuplex()) out.twoSided = scanner.SetDuplex(request.duplex) && request.duplex;

  PageSink sink(request, out);
  int images = 0;  // every image the device sent, for the front/back turn
  ScanStatus status = ScanStatus::Good;
  for (;;) {
    QImage page;
    status = scanner.ScanPage(page);
    if (status != ScanStatus::Good) break;
    const bool back = out.twoSided && images % 2 == 1;
    ++images;
    page = Rotated(page, back ? request.backRotation : request.frontRotation);
    const bool more = sink.Take(page, back);
    page = QImage();  // no page is held while the next one is scanned
    if (progress != nullptr) progress->PageDone(out.pages);
    if (!more || !scanner.HasFeeder()) break;
  }
  scanner.EndBatch();
  scanner.Close();
  sink.Finish();

  // An empty feeder ends every feeder run; it is news only before the first page.
  if (status != ScanStatus::Good && status != ScanStatus::Cancelled &&
      (status != ScanStatus::NoDocuments || images == 0))
    AddError(out.error, StatusText(status));
  AddError(out.error, sink.writeError);
  if (request.multipage) {
    out.result = 0;
    out.askFolder = true;
  } else {
    out.result = out.pages;
    out.askFolder = out.pages > 0;
  }
  return out;
}

void ResetScanList(grid::SheetGrid& list, bool twoSided) {
  list.SetRowCount(1);
  list.SetColCount(kScanListFolderColumn + 1);
  list.SetRowCount(2);
  for (int c = 0; c <= kScanListFolderColumn; ++c) {
    list.SetCells(c, 1, "");
    const int shown = twoSided ? 3 : 2;
    list.SetColWidths(c, c == 0 ? 40 : c < shown ? 220 : 0);
  }
  list.SetFixedRows(1);
  list.SetFixedCols(1);
  list.SetCells(1, 0, "앞면");
  list.SetCells(2, 0, "뒷면");
}

void FillScanList(grid::SheetGrid& list, const ScanOutcome& outcome, const fs::path& folder) {
  std::string folderText = folder.string();
  if (!folderText.empty() && folderText.back() != '/') folderText += '/';
  int row = 0;
  for (const ScannedFile& f : outcome.files) {
    // A back page joins the row of its front page, when that row has no back yet.
    if (f.back && row > 0 && list.CellView(2, row).empty()) {
      list.SetCells(2, row, f.name);
      continue;
    }
    ++row;
    list.SetRowCount(std::max(row + 1, 2));
    list.SetCells(0, row, std::to_string(row));
    list.SetCells(f.back ? 2 : 1, row, f.name);
    list.SetCells(kScanListFolderColumn, row, folderText);
  }
}

}  // namespace kestrova::capture
