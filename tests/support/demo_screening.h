// A document-screening year of the demo, set up as the year change does it:
// the sample template, the demo roster and field sheet, the roster processed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/workspace.h"
#include "screening/field_sheet.h"
#include "screening/roster.h"
#include "screening/screening.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"

namespace kestrova::test {

class DemoScreeningTest : public ::testing::Test {
 protected:
  static constexpr int kYear = 2025;

  void SetUp() override {
    const std::filesystem::path resources = KESTROVA_SOURCE_RESOURCES;
    workspace_ = std::make_unique<app::Workspace>(folder_.Path());
    workspace_->InstallDefaults(resources / "ini");
    workspace_->SetYear(kYear, 0);
    workspace_->EnsureYearFolders();
    std::filesystem::copy_file(resources / "demo/2025/sunbalInfo.csv", workspace_->DocDataDir() / "sunbalInfo.csv");
    std::filesystem::copy_file(resources / "demo/2025/roster.csv", workspace_->DocDataDir() / "student.csv");
    const screening::RosterFiles files = screening::RosterFilesFor(folder_.Path(), workspace_->DocDataDir(), kYear);
    ASSERT_TRUE(screening::ChangeDocumentYear(s_, workspace_->DocFormFile(), files, prompter_).processed)
        << prompter_.Transcript();
  }

  // The field's place in the field list; -1 when it is not there.
  int FieldIndex(std::string_view code) const {
    const auto it = std::find(s_.fieldList.begin(), s_.fieldList.end(), code);
    return it == s_.fieldList.end() ? -1 : static_cast<int>(it - s_.fieldList.begin());
  }

  ScratchFolder folder_;
  std::unique_ptr<app::Workspace> workspace_;
  ScriptedPrompter prompter_;
  screening::Screening s_;
};

}  // namespace kestrova::test
