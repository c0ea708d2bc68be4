// The evaluation page on a large year: 20,000 applicants in four fields of
// 5,000, the sample evaluation template and the demo field sheet.
//
// field_change_5k_ms: choosing a field in "모집분야:" until the page is
// painted again: the sheet built from the template, the list of the field's
// 5,000 applicants with their record and scan marks, the first applicant
// shown (best of five).
// show_applicant_ms: showing one applicant who has a record, as the arrow
// keys in the list do it, painted (mean over 300 applicants).
// merge_back_5k_s: merging a consolidated table of the 5,000 applicants of
// the field back into records, every other applicant with a second line of
// entries: the 300 records it replaces backed up, 5,000 records written, the
// run entered in the processing record.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "app/workspace.h"
#include "grid/sheet_grid.h"
#include "screening/evaluation_sheet.h"
#include "screening/field_sheet.h"
#include "screening/record_table.h"
#include "screening/roster.h"
#include "screening/screening.h"
#include "ui/evaluation_page.h"
#include "ui/sheet_view.h"
#include "bench_support.h"
#include "silent_prompter.h"

namespace {

namespace fs = std::filesystem;
namespace ks = kestrova::screening;
using kestrova::grid::SheetGrid;

constexpr int kPerField = 5000;
constexpr int kRecords = 300;
const char* const kFields[] = {"공채(남)", "공채(여)", "구급", "화학"};  // the demo field sheet's columns

// 응시번호 (characters 6-7 the field digits), 성명, 생년월일, 성별, 응시성별,
// 휴대전화, 계급, 전자우편, 분야.
SheetGrid MakeRoster() {
  SheetGrid roster(9, 4 * kPerField + 1);
  roster.SetRows(0, {"응시번호", "성명", "생년월일", "성별", "응시성별", "휴대전화", "계급", "전자우편", "분야"});
  int row = 1;
  for (int f = 0; f < 4; ++f)
    for (int i = 1; i <= kPerField; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "25111%02d%05d", f + 1, i);
      roster.SetRows(row++, {number, "홍길동", "1995-05-" + std::to_string(10 + i % 18), i % 2 ? "남" : "여", "양성",
                             "010-1234-5678", "소방사", "a" + std::to_string(i) + "@example.kr", kFields[f]});
    }
  return roster;
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The consolidated table of the field: a column per shown sheet row, a line
// per applicant, a second one for every other applicant.
SheetGrid MakeTable(const ks::Screening& s) {
  const SheetGrid& sheet = s.evaluation;
  std::vector<int> rows;
  for (int r = 1; r < sheet.RowCount(); ++r)
    if (sheet.RowHeights(r) > 0) rows.push_back(r);
  const int applicants = s.applicants.RowCount() - 1;
  SheetGrid table(static_cast<int>(rows.size()) + 1, 2 + applicants + applicants / 2);
  table.SetCells(0, 0, "순번");
  table.SetCells(0, 1, std::to_string(applicants));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    table.SetCells(static_cast<int>(k) + 1, 0, ks::RowLabel(sheet, 1, rows[k]));
    table.SetCells(static_cast<int>(k) + 1, 1, ks::RowLabel(sheet, 2, rows[k]));
  }
  int line = 2;
  for (int a = 1; a <= applicants; ++a)
    for (int entry = 0; entry < (a % 2 == 0 ? 2 : 1); ++entry, ++line) {
      table.SetCells(0, line, std::to_string(a));
      for (std::size_t k = 0; k < rows.size(); ++k)
        table.SetCells(static_cast<int>(k) + 1, line, "값" + std::to_string(entry + 1));
      table.SetCells(2, line, s.applicants.Cells(1, a));  // the number row is the second shown one
    }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("kestrova-evaluation-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "ini");
  kestrova::app::Workspace workspace(dir);
  workspace.InstallDefaults(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini");
  workspace.SetYear(2025, 0);
  workspace.EnsureYearFolders();
  fs::copy_file(fs::path(KESTROVA_SOURCE_RESOURCES) / "demo/2025/sunbalInfo.csv", workspace.DocDataDir() / "sunbalInfo.csv");
  MakeRoster().SaveToCSV(workspace.DocDataDir() / "student.csv");

  SilentPrompter prompter;
  kestrova::app::IniFile settings(workspace.SettingsFilePath());
  ks::Screening s;
  const ks::RosterFiles files = ks::RosterFilesFor(dir, workspace.DocDataDir(), 2025);
  ks::ChangeDocumentYear(s, workspace.DocFormFile(), files, prompter);
  if (s.fieldList.size() != 4) {
    std::fprintf(stderr, "evaluation bench: %zu fields instead of 4\n", s.fieldList.size());
    return 1;
  }

  kestrova::ui::EvaluationPage page(s, workspace, settings, prompter);
  page.resize(1400, 850);
  QStringList items;
  for (const std::string& code : s.fieldList) items << QString::fromStdString(code);
  page.FillFieldList(items);
  page.SetYear(2025);
  page.autoDataCheck()->setChecked(true);
  page.show();
  QCoreApplication::processEvents();

  // Records for the first applicants of 03-구급: the whole sheet with a value
  // in every value cell, and a scanned page for every other one.
  constexpr int kField = 2;
  page.mojipComboBox()->setCurrentIndex(kField);
  SheetGrid record = s.evaluation;
  for (int r = 1; r < record.RowCount(); ++r)
    for (int c = 3; c < record.ColCount() - 1; ++c) record.SetCells(c, r, "값" + std::to_string(c));
  const fs::path fieldDir = page.fieldDir();
  fs::create_directories(fieldDir / "docImage");
  for (int a = 1; a <= kRecords; ++a) {
    const std::string number = s.applicants.Cells(1, a);
    record.SetCells(3, 2, number);
    record.SaveToCSV(fieldDir / (number + ".csv"));
    if (a % 2 == 0) fs::copy_file(fieldDir / (number + ".csv"), fieldDir / "docImage" / (number + "_1.jpg"));
  }

  double fieldBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    page.mojipComboBox()->setCurrentIndex((kField + 1) % 4);
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    page.mojipComboBox()->setCurrentIndex(kField);
    page.repaint();
    QCoreApplication::processEvents();
    fieldBest = std::min(fieldBest, Ms(t));
  }
  if (s.applicants.RowCount() != kPerField + 1 || s.evaluation.Cells(3, 2) != s.applicants.Cells(1, 1) ||
      s.evaluation.Cells(4, 16) != "값4") {
    std::fprintf(stderr, "evaluation bench: the field change did not show the first applicant's record\n");
    return 1;
  }

  QElapsedTimer t;
  t.start();
  for (int a = 1; a <= kRecords; ++a) {
    page.StuGrid1SelectCell(2, a);
    page.docGrid1()->repaint();
  }
  const double showMean = Ms(t) / kRecords;

  const SheetGrid table = MakeTable(s);
  const fs::path tableFile = fieldDir / (s.fieldList[kField] + "_TData.csv");
  table.SaveToCSV(tableFile);
  ks::MergeBackRequest request{fieldDir, s.fieldList[kField], tableFile, "", kestrova::record::Recorder(workspace.YearDataDir(), "bench")};
  QElapsedTimer merge;
  merge.start();
  const ks::MergeBackResult merged = ks::MergeBack(s, table, request, prompter);
  const double mergeSeconds = Ms(merge) / 1000;
  SheetGrid check;
  check.LoadFromCSV(fieldDir / (s.applicants.Cells(1, 2) + ".csv"));
  if (merged.written != kPerField || merged.backupFolder.empty() || check.Cells(4, 21) != "값2") {
    std::fprintf(stderr, "evaluation bench: the merge-back wrote %d records\n", merged.written);
    return 1;
  }
  fs::remove_all(dir);
  std::printf("BENCH field_change_5k_ms %.1f ms\n", fieldBest);
  std::printf("BENCH show_applicant_ms %.2f ms\n", showMean);
  std::printf("BENCH merge_back_5k_s %.2f s\n", mergeSeconds);
  return 0;
}
