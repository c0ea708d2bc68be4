// The sample forms and print settings: their generator gives the committed
// bytes, the forms have the cells the confirmation documents fill, and a
// filled career form prints its entries inside their boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "reports/form_sheet.h"
#include "reports/print_form.h"
#include "reports/recording_canvas.h"
#include "support/scratch_folder.h"
#include "text/atomic_file.h"
#include "workbook/grid_import.h"

namespace kestrova::reports {
namespace {

namespace fs = std::filesystem;
const fs::path kResources = KESTROVA_SOURCE_RESOURCES;
const fs::path kForms = kResources / "ini" / "documentInfo";
const fs::path kSamples = kResources / "ini" / "print-samples";

TEST(SampleForms, TheGeneratorGivesTheCommittedBytes) {
  test::ScratchFolder out;
  // Needs /usr/bin/python3 with xlwt; without them this fails.
  const std::string command =
      "/usr/bin/python3 '" + (kResources / "make_report_forms.py").string() + "' --out '" + out.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"Report01.xls", "Report01_Opt.xls", "Report02.xls", "Report02_Opt.xls"})
    EXPECT_EQ(text::ReadWholeFile(out / "documentInfo" / name), text::ReadWholeFile(kForms / name)) << name;
  for (const char* name : {"PrintOpt.csv", "SignGrid1.csv"})
    EXPECT_EQ(text::ReadWholeFile(out / "print-samples" / name), text::ReadWholeFile(kSamples / name)) << name;
}

// A cell the program fills is the top-left cell of its box.
void ExpectBoxAt(const grid::SheetGrid& sheet, int col, int row) {
  const grid::GridRect b = sheet.FullCell(col, row);
  EXPECT_EQ(b.left, col) << col << "," << row;
  EXPECT_EQ(b.top, row) << col << "," << row;
}

TEST(SampleForms, TheEvaluationFormHasThePeriodAndApplicantLines) {
  grid::SheetGrid form;
  LoadFormSheet(form, kForms / "Report01.xls");
  EXPECT_EQ(form.Cells(0, 0), "서류전형 평가표");
  for (int r : {1, 2}) {
    ExpectBoxAt(form, 0, r);
    EXPECT_EQ(form.FullCell(0, r).right, form.ColCount() - 1);  // a whole line
    EXPECT_EQ(form.Alignments(0, r), grid::Alignment::Left);
  }
  EXPECT_TRUE(form.Cells(0, 1).starts_with("□기 간 : "));
  EXPECT_TRUE(form.Cells(0, 2).starts_with("□분 야 : "));
  EXPECT_EQ(form.FixedRows(), 0);
}

TEST(SampleForms, TheCareerFormHasTheCellsTheDocumentFills) {
  grid::SheetGrid form;
  LoadFormSheet(form, kForms / "Report02.xls");
  EXPECT_EQ(form.Cells(0, 0), "근무경력 확인서");
  const struct {
    int col, row;
    const char* label;  // the label to its left, or the column heading above
    int labelCol, labelRow;
  } cells[] = {
      {3, 2, "업 체 명", 0, 2}, {8, 2, "대표자", 7, 2},  {3, 3, "소 재 지", 0, 3}, {3, 4, "성    명", 0, 4},
      {8, 4, "생년월일", 7, 4}, {2, 6, "근무부서", 2, 5}, {4, 6, "직위", 4, 5},    {5, 6, "담당업무", 5, 5},
      {7, 6, "근무기간", 7, 5}, {10, 6, "근무형태", 10, 5}, {3, 10, "비    고", 0, 10}, {3, 11, "징계여부", 0, 11},
  };
  for (const auto& c : cells) {
    ExpectBoxAt(form, c.col, c.row);
    EXPECT_EQ(form.Cells(c.labelCol, c.labelRow), c.label);
  }
  for (int r = 7; r <= 9; ++r)
    for (int c : {2, 4, 5, 7, 10}) ExpectBoxAt(form, c, r);
  ExpectBoxAt(form, 1, 20);
  EXPECT_EQ(form.Cells(1, 20), "년   월   일");
}

TEST(SampleForms, AFilledCareerFormPrintsTheEntriesInTheirBoxes) {
  TprintForm1 print(kSamples);
  print.LoadPrintLayout("");
  print.layout.uniformRows = false;
  print.layout.topMargin = print.layout.bottomMargin = 20;
  print.layout.leftMargin = print.layout.rightMargin = 15;
  print.layout.bodyFontName = "바탕체";
  workbook::XLSImport(print.OptGrid1, kForms / "Report02_Opt.xls", 1, {.importCellProperties = false});
  grid::SheetGrid form;
  LoadFormSheet(form, kForms / "Report02.xls");
  form.SetCells(3, 2, "가람소방설비(주)");
  form.SetCells(3, 4, "홍길동");
  form.SetCells(7, 6, "2019-03-01\n2021-02-28");
  form.SetCells(1, 20, "2025년   월   일");
  RecordingCanvas canvas;
  EXPECT_EQ(print.PrintSheet(canvas, form), 1);

  // The two dates one above the other, both inside the first career row,
  // whose box is drawn with its left edge at the same x.
  const CanvasCall* start = canvas.FindText("2019-03-01");
  const CanvasCall* end = canvas.FindText("2021-02-28");
  ASSERT_TRUE(start && end);
  EXPECT_LT(start->y1, end->y1);
  EXPECT_NEAR(start->x1, end->x1, 1e-9);
  const CanvasCall* first = canvas.FindText("1");  // the row's number, same row
  ASSERT_TRUE(first);
  EXPECT_NEAR((start->y1 + end->y1) / 2 - first->y1, 0, 2.5);
  EXPECT_EQ(start->font.name, "굴림");  // the form's own font wins over the body font
  ASSERT_TRUE(canvas.FindText("2025년   월   일"));
  EXPECT_TRUE(canvas.FindText("가람소방설비(주)"));
  // The option cells were honoured: no text of theirs was printed, and the
  // labels are filled grey.
  for (const CanvasCall& t : canvas.Texts()) EXPECT_EQ(t.text.find("TabRGB"), std::string::npos) << t.text;
  bool grey = false;
  for (const CanvasCall& r : canvas.CallsOf(CanvasCall::Kind::Rectangle)) grey |= r.brush.color == 0xEBEBEB;
  EXPECT_TRUE(grey);
}

}  // namespace
}  // namespace kestrova::reports
