// LoadPrintLayout: defaults, the options file with values written back, the
// approval sheets, and the settings folder of an installed program.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "reports/print_batch.h"
#include "reports/print_form.h"
#include "support/scratch_folder.h"
#include "text/atomic_file.h"
#include "text/encoding.h"

namespace kestrova::reports {
namespace {

namespace fs = std::filesystem;

// Settings files are CSV in the Korean code page, as installations keep them.
void WriteSettings(const fs::path& file, const std::vector<std::string>& lines) {
  // Every line, the last included, ends with "\r\n".
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  // Parent folders are created so settings can be written below folders that do not exist yet,
  // such as App/ini.
  fs::create_directories(file.parent_path());
  text::WriteFileAtomically(file, text::EncodeFileText(all));
}

// Column 1 of the options sheet for rows 1 to 8.
std::vector<std::string> OptionValues(const TprintForm1& form) {
  std::vector<std::string> values;
  // Cells takes column then row; row 0 holds the headings, so rows 1 to 8 are the settings in the
  // order the sheet shows them.
  for (int r = 1; r < 9; ++r) values.push_back(form.printOptGrid.Cells(1, r));
  return values;
}

TEST(LoadPrintLayout, WithoutFilesTheDefaultsAreShownInTheOptionsSheet) {
  test::ScratchFolder dir;
  // The constructor takes the settings folder the options and approval files are read from.
  TprintForm1 form(dir / "ini");  // the folder does not exist either
  form.layout.topMargin = 33;     // a former setting does not survive
  // An empty settings name reads the files without a prefix, e.g. PrintOpt.csv.
  form.LoadPrintLayout("");
  const PrintLayout& l = form.layout;
  EXPECT_EQ(l.topMargin, 10);
  EXPECT_EQ(l.bottomMargin, 10);
  EXPECT_EQ(l.leftMargin, 10);
  EXPECT_EQ(l.rightMargin, 10);
  EXPECT_EQ(l.rowHeight, 6);
  EXPECT_EQ(l.bodyFontSize, 9);
  EXPECT_EQ(l.approvers, 0);
  EXPECT_TRUE(l.uniformRows);
  EXPECT_EQ(l.noPrintColor, kRed);
  // With no file the first and last rows show nothing, while the margins, row height and body font
  // size show their defaults.
  EXPECT_EQ(OptionValues(form), (std::vector<std::string>{"", "10", "10", "10", "10", "6", "9", ""}));
  EXPECT_EQ(form.printOptGrid.Cells(0, 6), "줄간격");
  EXPECT_EQ(form.printOptGrid.ColCount(), 5);
  // Columns 2 to 4 of the options sheet have width 0, so only the label and value columns show.
  for (int c = 2; c < 5; ++c) EXPECT_EQ(form.printOptGrid.ColWidths(c), 0) << c;
}

// check is a plain function pointer, so each case gives a lambda without captures; settingsName is
// the file name prefix.
struct OptionsCase {
  const char* name;
  std::string settingsName;
  std::vector<std::string> lines;  // the options file
  void (*check)(const TprintForm1&);
};
// Failure messages name the case.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class OptionsFile : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsFile, Applies) {
  const OptionsCase& c = GetParam();
  test::ScratchFolder dir;
  // The options file name is the settings name plus PrintOpt.csv, e.g. DocPrintOpt.csv for "Doc".
  WriteSettings(dir / (c.settingsName + "PrintOpt.csv"), c.lines);
  TprintForm1 form(dir.Path());
  form.LoadPrintLayout(c.settingsName);
  EXPECT_EQ(form.layout.settingsName, c.settingsName);
  c.check(form);
}

INSTANTIATE_TEST_SUITE_P(
    LoadPrintLayout, OptionsFile,
    testing::Values(
        OptionsCase{"TopMarginSetRowHeightZeroWrittenBack", "",
                    {"항목,설정", "상단여백,15", "줄간격,0"},
                    [](const TprintForm1& f) {
                      EXPECT_EQ(f.layout.topMargin, 15);
                      // A row height of 0 is not taken; the default 6 stays.
                      EXPECT_EQ(f.layout.rowHeight, 6);
                      // The file had two rows; the sheet is nine rows long and
                      // the zero became the current row height.
                      EXPECT_EQ(f.printOptGrid.RowCount(), 9);
                      EXPECT_EQ(f.printOptGrid.Cells(1, 1), "15");
                      EXPECT_EQ(f.printOptGrid.Cells(1, 2), "6");
                    }},
        OptionsCase{"EverySettingAndTheTitleFont", "",
                    {"항목,설정", "인쇄제목,평가 결과,바탕,18,1", "상단여백,12.5", "하단여백,abc", "좌측여백,20",
                     "우측여백,-3", "줄간격,7", "글자크기,10.5", "결재박스,2"},
                    [](const TprintForm1& f) {
                      const PrintLayout& l = f.layout;
                      EXPECT_EQ(l.title, "평가 결과");
                      EXPECT_EQ(l.titleFontName, "바탕");
                      EXPECT_EQ(l.titleFontSize, 18);
                      EXPECT_EQ(l.topMargin, 12.5);
                      EXPECT_EQ(l.bottomMargin, 10);  // not a number: counts as 0
                      EXPECT_EQ(l.leftMargin, 20);
                      EXPECT_EQ(l.rightMargin, 10);
                      EXPECT_EQ(l.rowHeight, 7);
                      EXPECT_EQ(l.bodyFontSize, 10);  // 10.5 rounds to even
                      EXPECT_EQ(l.approvers, 2);
                      // The sheet shows the value taken for each setting: 10 where the file's was
                      // refused, and 10.5 as written for the font size even though the layout
                      // holds 10.
                      EXPECT_EQ(OptionValues(f), (std::vector<std::string>{"평가 결과", "12.5", "10", "20", "10",
                                                                           "7", "10.5", "2"}));
                    }},
        OptionsCase{"KeysAreFoundByTheWordTheyContain", "",
                    {"구분,값", "[줄간격] mm,8", "본문 글자크기,11"},
                    [](const TprintForm1& f) {
                      EXPECT_EQ(f.layout.rowHeight, 8);
                      EXPECT_EQ(f.layout.bodyFontSize, 11);
                    }},
        OptionsCase{"TheSettingsNameIsThePrefix", "Doc",
                    {"항목,설정", "좌측여백,25"},
                    [](const TprintForm1& f) { EXPECT_EQ(f.layout.leftMargin, 25); }}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

TEST(LoadPrintLayout, AFourColumnApprovalSheetMeansThreeApprovers) {
  test::ScratchFolder dir;
  // The options ask for one approver, but the approval sheet's label column plus three name
  // columns make it three.
  WriteSettings(dir / "PrintOpt.csv", {"항목,설정", "결재박스,1"});
  WriteSettings(dir / "SignGrid1.csv", {"결재,담당,계장,과장", ",,,", ",,,"});
  TprintForm1 form(dir.Path());
  form.LoadPrintLayout("");
  EXPECT_EQ(form.layout.approvers, 3);
  EXPECT_EQ(form.SignGrid1.Cells(2, 0), "계장");
  // The approval box keeps its design: label column merged, signing space
  // of each approver merged over rows 1 and 2.
  EXPECT_EQ(form.SignGrid1.FullCell(0, 2), (grid::GridRect{0, 0, 0, 2}));
  EXPECT_EQ(form.SignGrid1.FullCell(3, 2), (grid::GridRect{3, 1, 3, 2}));
  // The label column is half the default column width.
  EXPECT_EQ(form.SignGrid1.ColWidths(0), form.SignGrid1.DefaultColWidth() / 2);
}

TEST(LoadPrintLayout, AnApprovalSheetNarrowerThanTheDesignHasOnlyItsOwnApprovers) {
  test::ScratchFolder dir;
  // Two columns on the first approval sheet mean one approver, and the grid shrinks from the
  // design's four columns to two.
  WriteSettings(dir / "SignGrid1.csv", {"결재,담당", ",", ","});
  WriteSettings(dir / "SignGrid2.csv", {"합의,인사,감사", ",,", ",,"});
  TprintForm1 form(dir.Path());
  ASSERT_EQ(form.SignGrid1.ColCount(), 4);  // the design has three approvers
  form.LoadPrintLayout("");
  EXPECT_EQ(form.layout.approvers, 1);
  EXPECT_EQ(form.SignGrid1.ColCount(), 2);
  EXPECT_EQ(form.SignGrid2.Cells(2, 0), "감사");
  EXPECT_FALSE(form.layout.secondApprovalSheet);  // loading it does not switch it on
}

TEST(LoadPrintLayout, AnExecutableBelowBinReadsTheSettingsOfItsBaseFolder) {
  test::ScratchFolder dir;
  // Only the path matters to PrintSettingsFolder; x is made a folder just so the path exists.
  const fs::path exe = dir / "App" / "bin" / "x";
  fs::create_directories(exe);
  // Every variable lookup gives an empty string, so the folder is found from the executable path
  // alone.
  const auto noEnv = [](const char*) { return std::string(); };
  const fs::path settings = PrintSettingsFolder(exe, noEnv);
  // The ini folder beside bin is chosen, with a trailing separator.
  EXPECT_EQ(settings, dir / "App" / "ini/");
  WriteSettings(dir / "App" / "ini" / "PrintOpt.csv", {"항목,설정", "우측여백,30"});
  TprintForm1 form(settings);
  form.LoadPrintLayout("");
  EXPECT_EQ(form.layout.rightMargin, 30);
}

}  // namespace
}  // namespace kestrova::reports
