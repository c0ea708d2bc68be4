// The confirmation documents of the two document-screening pages: the print
// menu "확인서 인쇄" (PrintMenuButton, PrintPopupMenu with N22-N25) and the
// buttons of the data-entry page (printButton1, AdvToolButton14,
// AdvToolButton26), and on the search page AdvToolButton27 with CheckBox1
// "인쇄미리보기". The documents themselves are laid out in the domain; this
// class reads the controls, runs the report job and talks to the user.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/prompter.h"
#include "app/workspace.h"
#include "reports/confirmations.h"
#include "reports/report_job.h"
#include "screening/screening.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;

namespace kestrova::ui {

class ConfirmationCommands : public QObject {
  Q_OBJECT

 public:
  // The controls the commands read.
  struct Controls {
    QWidget* entryTab = nullptr;     // "서류전형 자료 입력": its layout gets the print menu and buttons
    QWidget* searchTab = nullptr;    // "서류전형 평가표 검색": AdvToolButton27 and CheckBox1
    QComboBox* entryField = nullptr;   // MojipComboBox
    QLineEdit* period = nullptr;       // AdvEdit7 "기간:"
    QComboBox* searchField = nullptr;  // MojipComboBox1
    std::function<std::string()> year;  // the year shown in yearCombo
  };

  ConfirmationCommands(screening::Screening& screening, app::Workspace& workspace, app::Prompter& prompter,
                       Controls controls);

  // --- handlers ---------------------------------------------------------------
  void PrintMenuButtonClick();
  // Evaluation forms of the checked applicants, in the preview.
  void printButton1Click();
  // Career confirmations; fromSearchPage: AdvToolButton27 (the table as it is).
  reports::CareerRunResult AdvToolButton14Click(bool fromSearchPage);
  // Education lists; returns the files written.
  int AdvToolButton26Click();
  // "통합파일 병합": the merge-back of the search page.
  void N25Click() { emit mergeBackRequested(); }

  // Runs a preview job: by default the print preview, modal (tests stand in).
  reports::ReportJob::PreviewRunner previewRunner;
  // Rebuilds docGrid2 for the selected field before the data-entry page's
  // commands; false stops the command. Until the consolidation is joined
  // here, the table is used as it is.
  std::function<bool()> consolidate;

  QToolButton* printMenuButton() const { return printMenuButton_; }
  QMenu* printPopupMenu() const { return printPopupMenu_; }
  QCheckBox* checkBox1() const { return checkBox1_; }

 signals:
  // N25: the consolidated table merged back into the records.
  void mergeBackRequested();

 private:
  void BuildEntryBar(QWidget* tab);
  void BuildSearchBar(QWidget* tab);
  // The field of a command: empty (after nothing was said) when the
  // data-entry page has none selected or its consolidation stopped.
  std::optional<std::string> EntryField();
  std::optional<reports::ConfirmationForm> LoadForm(std::string_view name, std::string_view options);
  int ShowPreview(const reports::ReportJob& job);

  screening::Screening& screening_;
  app::Workspace& workspace_;
  app::Prompter& prompter_;
  Controls controls_;
  QWidget* window_;

  QToolButton* printMenuButton_ = nullptr;
  QMenu* printPopupMenu_ = nullptr;
  QCheckBox* checkBox1_ = nullptr;
};

}  // namespace kestrova::ui
