// Reports in the print preview and on a printer: the engine's pages reach the
// preview, and a printer set to PDF output gets the same pages.
#include "ui/report_preview.h"

#include <gtest/gtest.h>

#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "reports/print_form.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// Two documents of one page each, as the confirmation documents print them.
ReportLayout TwoDocuments() {
  return [](reports::ReportCanvas& job) {
    reports::TprintForm1 form("/nonexistent/print-settings");
    grid::SheetGrid sheet(2, 3);
    sheet.SetFixedRows(0);
    sheet.SetFixedCols(0);
    sheet.SetCells(0, 0, "근무경력 확인서");
    sheet.MergeCells(0, 0, 2, 1);
    sheet.SetCells(0, 1, "업체명");
    sheet.SetCells(1, 1, "가람소방설비");
    form.PrintSheet(job, sheet);
    job.NewPage();
    sheet.SetCells(1, 1, "누리안전");
    form.PrintSheet(job, sheet);
  };
}

TEST(ReportPreview, ShowsEveryPageOfTheReport) {
  ReportPreview preview(TwoDocuments(), QStringLiteral("근무경력 확인서"));
  EXPECT_EQ(preview.objectName(), "ReportPreview");
  EXPECT_EQ(preview.windowTitle(), "근무경력 확인서");
  int previewPages = -1;
  QTimer::singleShot(0, &preview, [&] {
    if (QTest::qWaitForWindowExposed(&preview, 2000)) {
      if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) previewPages = widget->pageCount();
      // For a look: build/screenshots/report-preview.png.
      const fs::path shots = KESTROVA_SCREENSHOT_DIR;
      fs::create_directories(shots);
      preview.resize(900, 700);
      QTest::qWait(50);
      preview.grab().save(QString::fromStdString((shots / "report-preview.png").string()));
    }
    preview.reject();
  });
  preview.exec();
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_EQ(previewPages, 2);
}

TEST(ReportPreview, APrinterGetsTheSamePages) {
  test::ScratchFolder dir;
  const fs::path pdf = dir / "printed.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  EXPECT_EQ(PaintReport(printer, TwoDocuments()), 2);
  const auto text = test::RunProgram({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils) is needed: " << text.err;
  EXPECT_NE(text.out.find("가람소방설비"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("누리안전"), std::string::npos) << text.out;
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\f'), 2);  // one form feed a page
}

}  // namespace
}  // namespace kestrova::ui
