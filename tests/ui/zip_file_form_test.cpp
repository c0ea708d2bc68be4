// The archive window on its own (log, listing, file list, the question) and
// the server import that unpacks through it in attached mode.
#include "ui/zip_file_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"
#include "support/zip_builder.h"
#include "ui/evaluation_page.h"
#include "ui/login_page.h"
#include "ui/screening_page.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using test::PromptCall;

// Splits the memo's whole text on line feeds and keeps the last n pieces. The expected lines end
// with an asterisk banner and not an empty string, so the log must not end with a line feed.
QStringList LastLines(const QPlainTextEdit* memo, int n) {
  const QStringList lines = memo->toPlainText().split('\n');
  return lines.mid(lines.size() - n);
}

TEST(ZipFileForm, AttachedExtractionLogsListsAndCloses) {
  test::ScratchFolder folder;
  const fs::path zip = folder / "server.zip";
  ASSERT_TRUE(test::WriteZip(zip, {{"1001.csv", "a"}, {"sub/1002.csv", "b"}, {"1003.csv", "c"}}));
  const fs::path dest = folder / "dest";
  fs::create_directories(dest);
  test::WriteBytes(dest / "1001.csv", "old");
  test::ScriptedPrompter prompter;
  prompter.WillAnswerNo();

  ZipFileForm form(prompter);
  EXPECT_EQ(form.objectName(), "TzipFileForm1");
  // The page tabs stay hidden, so the form shows a single page.
  EXPECT_FALSE(form.findChild<QTabWidget*>("PageControl1")->tabBar()->isVisible());
  // Attached mode makes the form hide itself once the extraction ends, which the visibility check
  // just below relies on.
  form.SetAttachedMode(true);
  EXPECT_EQ(form.ExtractArchive(zip, dest), 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(test::ReadBytes(dest / "1001.csv"), "old");
  EXPECT_EQ(test::ReadBytes(dest / "sub/1002.csv"), "b");
  // The in-progress caption is still the title after the work is done; the completion text goes to
  // the log instead.
  EXPECT_EQ(form.windowTitle(), "압축 푸는중입니다..");
  EXPECT_EQ(LastLines(form.memo(), 3),
            (QStringList{QString(25, '*'), "2개의 파일 압축 풀기가 완료 되었습니다.", QString(25, '*')}));
  EXPECT_EQ(form.progressBar()->value(), 100);
  // The listing: name, compressed and uncompressed size, date and time.
  const grid::SheetGrid& listing = form.listing();
  // Cells takes column then row. Row 0 sits above the three entries, which keep archive order, so
  // row 2 is sub/1002.csv. Its uncompressed size is the single byte of "b".
  ASSERT_EQ(listing.RowCount(), 4);
  EXPECT_EQ(listing.Cells(0, 2), "sub/1002.csv");
  EXPECT_EQ(listing.Cells(2, 2), "1");
  EXPECT_EQ(listing.Cells(3, 2), tools::EntryTimeText(1577901846));
  // The destination's files, refreshed after the extraction.
  QStringList files;
  // Only plain files at the top of the destination are listed: the sub folder made for
  // sub/1002.csv does not appear.
  for (int i = 0; i < form.fileList()->count(); ++i) files << form.fileList()->item(i)->text();
  EXPECT_EQ(files, (QStringList{"1001.csv", "1003.csv"}));

  // For a look: build/screenshots/zip_file_form.png.
  form.SetAttachedMode(false);
  form.show();
  QTest::qWait(50);
  const fs::path shots = KESTROVA_SCREENSHOT_DIR;
  fs::create_directories(shots);
  EXPECT_TRUE(form.grab().save(QString::fromStdString((shots / "zip_file_form.png").string())));
}

class ServerImportWindowTest : public test::WindowFixture {
 protected:
  // Gives the workspace its default ini files and a project name. It copies the demo roster and
  // sunbalInfo.csv into 2025data/docData, where the import files records.
  void SetUp() override {
    WindowFixture::SetUp();
    workspace_ = std::make_unique<app::Workspace>(dir_);
    workspace_->InstallDefaults(fs::path(KESTROVA_SOURCE_RESOURCES) / "ini");
    settings_ = std::make_unique<app::IniFile>(workspace_->SettingsFilePath());
    settings_->WriteString("ProgramInfo", "ProjectName", "Aldren 소방 채용");
    const fs::path docData = dir_ / "2025data/docData";
    fs::create_directories(docData);
    fs::copy_file(test::kDemoYear / "roster.csv", docData / "student.csv");
    fs::copy_file(test::kDemoYear / "sunbalInfo.csv", docData / "sunbalInfo.csv");
  }
};

TEST_F(ServerImportWindowTest, ServerRecordsAreFiledThroughTheArchiveWindow) {
  auto& w = Start();
  w.loginPage()->documentButton()->click();
  ASSERT_EQ(screening_.rosterTag, 1);
  const fs::path zip = dir_ / "server.zip";
  // The README's demo record: a service period of the first 03-구급 applicant.
  const std::string record = "순번,항목,세부항목,데이터1\r\n1,복무기간,시작일,2020-03-01\r\n2,복무기간,종료일,2021-08-31\r\n";
  // The second entry names a parent folder. It must be reported and skipped, not written outside
  // 2025data.
  ASSERT_TRUE(test::WriteZip(zip, {{"251110300001.CSV", record}, {"../evil.csv", "bad"}}));
  prompter_.WillOpen(zip);
  Find<QToolButton>("AdvToolButton31")->click();
  // The .CSV entry lands in the 03-구급 folder with a lower-case extension and its bytes unchanged.
  EXPECT_EQ(test::ReadBytes(dir_ / "2025data/docData/03-구급/251110300001.csv"), record);
  EXPECT_FALSE(fs::exists(dir_ / "2025data/evil.csv"));
  const auto messages = prompter_.Messages();
  // Exactly two messages are expected: the refused entry, then the count of 1. On failure the
  // transcript is printed.
  ASSERT_EQ(messages.size(), 2u) << prompter_.Transcript();
  EXPECT_NE(messages[0].find("../evil.csv - 상위 폴더"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], "1개의 서버데이터 복사가 완료 되었습니다.");
  // The year's processing record holds the import.
  EXPECT_NE(test::ReadBytes(dir_ / "2025data/처리기록.csv").find("서버데이터 불러오기"), std::string::npos);

  // The evaluation sheet shows the filed record, as the README says.
  EvaluationPage* page = w.screeningPage()->evaluationPage();
  QTest::mouseClick(page->autoDataCheck(), Qt::LeftButton);
  QComboBox* field = page->mojipComboBox();
  field->setCurrentIndex(field->findText(QStringLiteral("03-구급")));
  // Column 3, row 12 of the sheet. The period runs from 2020-03-01 to 2021-08-31 counted
  // inclusively. Up to 2021-02-28 that is 365 days, and March to August adds 184, so 549 days in
  // all. As a span it is 1 year 5 months 30 days.
  EXPECT_EQ(screening_.evaluation.Cells(3, 12), "1년5월30일(총일수:549일)");
}

}  // namespace
}  // namespace kestrova::ui
