// kestrova-batch print on the sample forms: the PDF holds the forms' Korean
// texts in embedded fonts (read back with poppler's tools), pages are
// rendered to PNG for a look, and bad input ends with a Korean message and
// no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "text/atomic_file.h"

namespace kestrova::reports {
namespace {

namespace fs = std::filesystem;
// The resource folder comes from the build, so the sample forms and print settings are found in
// the source tree whatever the working directory is.
const fs::path kIni = fs::path(KESTROVA_SOURCE_RESOURCES) / "ini";
const fs::path kForms = kIni / "documentInfo";
const fs::path kSamples = kIni / "print-samples";

// access with X_OK is true only when the file exists and this process may execute it.
bool HaveTool(const char* path) { return ::access(path, X_OK) == 0; }

// poppler-utils is installed by ./run; without it these checks fail.
#define REQUIRE_POPPLER()                                                                              \
  ASSERT_TRUE(HaveTool("/usr/bin/pdftotext") && HaveTool("/usr/bin/pdftoppm") && HaveTool("/usr/bin/pdffonts")) \
      << "poppler-utils (pdftotext, pdftoppm, pdffonts) is needed"

// Puts the executable and its "print" subcommand in front of the arguments, e.g. {"a.xls",
// "b.pdf"} runs as KESTROVA_BATCH_EXE print a.xls b.pdf.
test::ProgramRun Batch(std::vector<std::string> args) {
  args.insert(args.begin(), {KESTROVA_BATCH_EXE, "print"});
  return test::RunProgram(std::move(args));
}

// pdftotext may break a cell's text over lines, space it differently or end pages with a form
// feed, so expected texts are compared with all of these removed, e.g. "위와 같이" is found as "위와같이".
std::string WithoutBlanks(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f'; });
  return s;
}

// Returns bare file names in directory-iteration order, which is unspecified, so callers that
// compare more than one entry sort first.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename());
  return files;
}

// The "emb" column of pdffonts' table, one entry per font.
std::vector<std::string> EmbeddedColumn(const std::string& table) {
  // The last five words are emb, sub, uni, object number and generation, so counting from the end
  // finds emb even when a font name or type such as "CID TrueType" holds spaces; lines with fewer
  // than five words, like a trailing blank one, add nothing.
  std::vector<std::string> column;
  std::istringstream lines(table);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    // … emb sub uni object-number generation
    if (words.size() >= 5) column.push_back(words[words.size() - 5]);
  }
  return column;
}

// name is the stem of both the form workbook and its options workbook, and also the test name.
struct SampleForm {
  const char* name;
  std::vector<std::string> texts;  // as pdftotext reads them, blanks removed
};
// Failure messages name the case.
void PrintTo(const SampleForm& c, std::ostream* out) { *out << c.name; }

class SampleFormPdf : public testing::TestWithParam<SampleForm> {};

TEST_P(SampleFormPdf, PrintsWithItsKoreanTextsInEmbeddedFonts) {
  REQUIRE_POPPLER();
  const SampleForm& form = GetParam();
  test::ScratchFolder dir;
  const fs::path pdf = dir / (std::string(form.name) + ".pdf");
  // The form is printed with its own options workbook, scaled with --fit, using the sample
  // settings folder, whose approval box is checked below.
  const auto run = Batch({(kForms / (std::string(form.name) + ".xls")).string(), pdf.string(), "--options",
                          (kForms / (std::string(form.name) + "_Opt.xls")).string(), "--fit", "--settings",
                          kSamples.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One page is expected for each sample form.
  EXPECT_EQ(run.out, "인쇄 완료: 1쪽 -> " + pdf.string() + "\n");
  // A single expected entry, so the unsorted listing can be compared directly.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<fs::path>{pdf.filename()});  // no temporary file left

  const auto text = test::RunProgram({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string all = WithoutBlanks(text.out);
  for (const std::string& t : form.texts) EXPECT_NE(all.find(t), std::string::npos) << t << " in\n" << text.out;
  // The approval box of the sample settings.
  EXPECT_NE(all.find("팀장"), std::string::npos);

  const auto fonts = test::RunProgram({"/usr/bin/pdffonts", pdf.string()});
  ASSERT_EQ(fonts.exitCode, 0);
  EXPECT_NE(fonts.out.find("Nanum"), std::string::npos) << fonts.out;
  // Comparing against a vector of the same size filled with "yes" checks every font; the next
  // check stops an empty column from passing this one.
  EXPECT_EQ(EmbeddedColumn(fonts.out), std::vector<std::string>(EmbeddedColumn(fonts.out).size(), "yes"))
      << fonts.out;
  EXPECT_FALSE(EmbeddedColumn(fonts.out).empty());

  // For a look: build/screenshots/<form>-1.png.
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  // pdftoppm writes each page as <prefix>-<page>.png; the prefix here is the screenshot folder
  // plus the form name, so the single page lands at <form>-1.png.
  const auto png = test::RunProgram(
      {"/usr/bin/pdftoppm", "-r", "80", "-png", pdf.string(), (shots / form.name).string()});
  EXPECT_EQ(png.exitCode, 0) << png.err;
  EXPECT_TRUE(fs::exists(shots / (std::string(form.name) + "-1.png")));
}

// The name generator makes the test names end in Report01 and Report02.
INSTANTIATE_TEST_SUITE_P(
    PrintBatch, SampleFormPdf,
    testing::Values(SampleForm{"Report01",
                               {"서류전형평가표", "□기간:", "□분야:", "□응시번호:", "□성명:", "평가항목",
                                "세부평가내용", "부적합", "응시요건", "경력사항", "학력사항", "최종평가결과",
                                "판정사유", "위와같이서류전형평가결과를확인합니다.", "평가위원", "위원장"}},
                    SampleForm{"Report02",
                               {"근무경력확인서", "업체명", "대표자", "소재지", "생년월일", "근무부서", "담당업무",
                                "근무기간", "근무형태", "징계여부", "위사람은상기업체에서위와같이근무하였음을확인합니다.",
                                "○○소방본부장귀하"}}),
    [](const testing::TestParamInfo<SampleForm>& info) { return std::string(info.param.name); });

TEST(PrintBatch, TitleAndPageNumbersFromTheCommandLine) {
  REQUIRE_POPPLER();
  test::ScratchFolder dir;
  const fs::path pdf = dir / "proof.pdf";
  // The scratch folder holds no settings files, so the title and page numbering can only come from
  // the command line.
  const auto run = Batch({(kForms / "Report02.xls").string(), pdf.string(), "--title", "양식 교정", "--page-numbers",
                          "--settings", dir.Path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto text = test::RunProgram({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
  const std::string all = WithoutBlanks(text.out);
  // The title "양식 교정" is searched for without its space, and the first page number is printed as
  // "-1-".
  EXPECT_NE(all.find("양식교정"), std::string::npos) << text.out;
  EXPECT_NE(all.find("-1-"), std::string::npos) << text.out;
  // Without options the text of a cell keeps no directive.
  EXPECT_NE(all.find("○○소방본부장귀하"), std::string::npos);
  EXPECT_EQ(all.find("Line_"), std::string::npos);
}

// exitCode is 1 for files that cannot be read or written and 2 for wrong usage, as the cases below
// use them.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // "{dir}" is the scratch folder, "{form}" a sample form
  int exitCode;
  const char* message;            // the start of standard error
};
// Failure messages name the case.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class PrintBatchRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PrintBatchRefuses, WithAMessageAndNoFile) {
  const Refusal& c = GetParam();
  test::ScratchFolder dir;
  // Every case starts with these two files and must end with exactly them, old.pdf unchanged,
  // whether or not the case names it as output.
  text::WriteFileAtomically(dir / "broken.xls", "this is no workbook");
  text::WriteFileAtomically(dir / "old.pdf", "the old file");
  // Replaces only the first occurrence of each placeholder, e.g. "{dir}/old.pdf" becomes "<scratch
  // folder>/old.pdf"; each argument here holds at most one.
  const auto expand = [&](std::string a) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.Path().string()},
                                     {"{form}", (kForms / "Report01.xls").string()}}) {
      if (const auto p = a.find(key); p != std::string::npos) a.replace(p, key.size(), value);
    }
    return a;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));
  const auto run = Batch(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  // rfind from position 0 returns 0 only when standard error starts with the expected message.
  EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  EXPECT_EQ(text::ReadWholeFile(dir / "old.pdf"), "the old file");
  auto files = FilesIn(dir.Path());
  // Sorted because directory iteration order is unspecified.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{"broken.xls", "old.pdf"}));
}

INSTANTIATE_TEST_SUITE_P(
    PrintBatch, PrintBatchRefuses,
    testing::Values(
        Refusal{"UnreadableWorkbook", {"{dir}/broken.xls", "{dir}/old.pdf"}, 1, "양식 파일을 읽지 못했습니다: "},
        Refusal{"MissingForm", {"{dir}/none.xls", "{dir}/old.pdf"}, 1, "양식 파일이 없습니다: "},
        Refusal{"UnreadableOptions", {"{form}", "{dir}/old.pdf", "--options", "{dir}/broken.xls"}, 1,
                "옵션 파일을 읽지 못했습니다: "},
        Refusal{"PdfInAMissingFolder", {"{form}", "{dir}/no/such/folder/x.pdf"}, 1, "PDF 파일을 저장할 수 없습니다: "},
        Refusal{"PdfNamedLikeAFolder", {"{form}", "{dir}"}, 1, "PDF 파일 이름이 폴더입니다: "},
        Refusal{"MissingSettingsFolder", {"{form}", "{dir}/old.pdf", "--settings", "{dir}/none"}, 1,
                "인쇄 설정 폴더가 없습니다: "},
        Refusal{"UnknownOption", {"{form}", "{dir}/old.pdf", "--landscape"}, 2, "알 수 없는 옵션입니다: --landscape"},
        Refusal{"OneFileOnly", {"{form}"}, 2, "사용법: kestrova-batch print "}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(PrintBatch, AWriteCutShortLeavesNoPdf) {
  // A file-size limit of 1 KB stops the write part way: the old file stays
  // and no partial or temporary file is left.
  test::ScratchFolder dir;
  text::WriteFileAtomically(dir / "out.pdf", "the old file");
  // The shell gets the program as $0 and the form and output as $1 and $2; exec replaces the
  // shell, so exit code and standard error are the program's own under the lowered file-size
  // limit.
  const auto run = test::RunProgram({"/bin/sh", "-c",
                                     "ulimit -f 1; exec \"$0\" print \"$1\" \"$2\"", KESTROVA_BATCH_EXE,
                                     (kForms / "Report01.xls").string(), (dir / "out.pdf").string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err.rfind("PDF 파일을 저장할 수 없습니다: ", 0), 0u) << run.err;
  EXPECT_EQ(text::ReadWholeFile(dir / "out.pdf"), "the old file");
  // A single expected entry, so no sort is needed.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<fs::path>{"out.pdf"});
}

TEST(PrintBatch, HelpExplainsTheCommand) {
  const auto run = Batch({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // The help text must begin with the usage line and mention the settings folder option.
  EXPECT_EQ(run.out.rfind("사용법: kestrova-batch print FORM.xls|xlsx OUT.pdf", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--settings DIR"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::reports
