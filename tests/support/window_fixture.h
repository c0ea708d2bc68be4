// A main window on a private base folder, as the program builds it: the
// sheets it shows belong to the fixture and outlive it. For window tests.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/workspace.h"
#include "scores/score_book.h"
#include "screening/screening.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "ui/main_window.h"

namespace kestrova::test {

// The demo exam year shipped with the program.
inline const std::filesystem::path kDemoYear = std::filesystem::path(KESTROVA_SOURCE_RESOURCES) / "demo" / "2025";

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ / "ini");
  }
  void TearDown() override { window_.reset(); }

  // Builds the window (settings and workspace first, on first use).
  ui::MainWindow& Open(std::vector<std::string> args = {}, int year = 2025) {
    if (!workspace_) {
      workspace_ = std::make_unique<app::Workspace>(dir_);
      settings_ = std::make_unique<app::IniFile>(workspace_->SettingsFilePath());
    }
    window_.reset();
    window_ = std::make_unique<ui::MainWindow>(*workspace_, *settings_, prompter_, screening_, scoreBook_,
                                               std::move(args), year);
    return *window_;
  }
  // Shows the window and waits for the deferred start-up step.
  ui::MainWindow& Start(std::vector<std::string> args = {}, int year = 2025) {
    auto& w = Open(std::move(args), year);
    w.resize(1280, 800);
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.startupStepDone(); }, 2000));
    return w;
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Presses a load button and picks a demo file in the open dialog (XLSX filter).
  void LoadDemo(const char* button, const char* file) {
    prompter_.WillOpen(kDemoYear / file, 2);
    Find<QToolButton>(button)->click();
  }

  ScratchFolder scratch_;
  std::filesystem::path dir_ = scratch_.Path();
  ScriptedPrompter prompter_;
  std::unique_ptr<app::Workspace> workspace_;
  std::unique_ptr<app::IniFile> settings_;
  screening::Screening screening_;
  scores::ScoreBook scoreBook_;
  std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace kestrova::test
