/*
 * Runs a report job. A preview goes to the runner and gives 0 pages when there is none. A file job
 * creates a missing folder, lets OnPrint lay out the PDF canvas, saves it and returns the canvas's
 * page count.
 */
#include "reports/report_job.h"

#include <system_error>

#include "reports/pdf_document.h"
#include "text/atomic_file.h"

namespace kestrova::reports {

int ReportJob::Execute(const PreviewRunner& preview) const {
  if (DefaultDest == Destination::Preview) return preview ? preview(*this) : 0;
  const std::filesystem::path folder = OutputFileName.parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) throw text::FileError("Cannot Create file " + OutputFileName.string());
  }
  PdfDocument pdf(OutputFileName.stem().string());
  if (OnPrint) OnPrint(pdf.Canvas());
  const int pages = pdf.Canvas().PageCount();
  pdf.Save(OutputFileName);
  return pages;
}

}  // namespace kestrova::reports
