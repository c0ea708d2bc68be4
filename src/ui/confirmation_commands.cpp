/*
 * Builds and runs the confirmation-document commands of the two screening pages. A print menu and
 * buttons are inserted into the entry page's layout, and one button with a preview check box into
 * the search page's. Each command loads its form from the print settings folder, reads the field,
 * period and year from the controls, and hands the layout to the reports code; previews go through
 * the replaceable previewRunner. Data-entry commands get their field through EntryField, which
 * needs a selected field and a consolidate hook that agrees; the search page's command takes its
 * field as shown. Problems are told through the prompter and end the command with an empty or zero
 * result.
 */
#include "ui/confirmation_commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <system_error>

#include "ui/report_preview.h"
#include "ui/save_grid_as.h"
#include "ui/widget_helpers.h"
#include "ui/xl_form.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using reports::ReportJob;

// A missing box gives an empty string.
std::string Text(const QComboBox* box) { return box ? box->currentText().toStdString() : std::string(); }

// Only a vertical box layout qualifies. Any other page gets a null here, and its bar is not
// inserted.
QVBoxLayout* PageLayout(QWidget* tab) { return tab ? qobject_cast<QVBoxLayout*>(tab->layout()) : nullptr; }

}  // namespace

// The entry tab is the parent, so the commands are deleted with that tab. window_ supplies the
// top-level window used as the parent of the dialogs.
ConfirmationCommands::ConfirmationCommands(screening::Screening& screening, app::Workspace& workspace,
                                           app::Prompter& prompter, Controls controls)
    : QObject(controls.entryTab),
      screening_(screening),
      workspace_(workspace),
      prompter_(prompter),
      controls_(std::move(controls)),
      window_(controls_.entryTab) {
  // A replacement runner must return a page count, as ShowPreview does.
  previewRunner = [this](const ReportJob& job) { return ShowPreview(job); };
  consolidate = [] { return true; };
  BuildEntryBar(controls_.entryTab);
  BuildSearchBar(controls_.searchTab);
}

void ConfirmationCommands::BuildEntryBar(QWidget* tab) {
  auto* bar = new QHBoxLayout;
  printMenuButton_ = ToolButton("PrintMenuButton", QStringLiteral("확인서 인쇄"), tab);
  printPopupMenu_ = new QMenu(tab);
  printPopupMenu_->setObjectName("PrintPopupMenu");
  // Each menu entry runs the same code as its button. The career entry takes the entry page's
  // path, with its field check and consolidation.
  const struct {
    const char* name;
    const char* caption;
    std::function<void()> run;
  } items[] = {
      {"N22", "서류전형 평가표", [this] { printButton1Click(); }},
      {"N23", "근무경력 확인서", [this] { AdvToolButton14Click(false); }},
      {"N24", "학력사항 확인서", [this] { AdvToolButton26Click(); }},
      {"N25", "통합파일 병합", [this] { N25Click(); }},
  };
  for (const auto& item : items) {
    QAction* action = printPopupMenu_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    connect(action, &QAction::triggered, this, item.run);
  }
  auto* printButton1 = ToolButton("printButton1", QStringLiteral("서류전형 평가표 인쇄"), tab);
  auto* career = ToolButton("AdvToolButton14", QStringLiteral("근무경력 확인서 인쇄"), tab);
  auto* education = ToolButton("AdvToolButton26", QStringLiteral("학력사항 확인서 저장"), tab);
  for (QToolButton* b : {printMenuButton_, printButton1, career, education}) bar->addWidget(b);
  bar->addStretch(1);
  // Index 0 places the bar above everything else in the entry page.
  if (QVBoxLayout* layout = PageLayout(tab)) layout->insertLayout(0, bar);

  connect(printMenuButton_, &QToolButton::clicked, this, &ConfirmationCommands::PrintMenuButtonClick);
  connect(printButton1, &QToolButton::clicked, this, &ConfirmationCommands::printButton1Click);
  connect(career, &QToolButton::clicked, this, [this] { AdvToolButton14Click(false); });
  connect(education, &QToolButton::clicked, this, [this] { AdvToolButton26Click(); });
}

void ConfirmationCommands::BuildSearchBar(QWidget* tab) {
  if (!tab) return;
  auto* bar = new QHBoxLayout;
  auto* career = ToolButton("AdvToolButton27", QStringLiteral("근무경력 확인서 저장"), tab);
  checkBox1_ = new QCheckBox(QStringLiteral("인쇄미리보기"), tab);
  checkBox1_->setObjectName("CheckBox1");
  bar->addWidget(career);
  bar->addWidget(checkBox1_);
  bar->addStretch(1);
  // Below the page's own bar, above its table.
  if (QVBoxLayout* layout = PageLayout(tab)) layout->insertLayout(std::min(1, layout->count()), bar);
  connect(career, &QToolButton::clicked, this, [this] { AdvToolButton14Click(true); });
}

// The menu opens at the mouse pointer, not under the button.
void ConfirmationCommands::PrintMenuButtonClick() { printPopupMenu_->popup(QCursor::pos()); }

std::optional<reports::ConfirmationForm> ConfirmationCommands::LoadForm(std::string_view name,
                                                                        std::string_view options) {
  // Any standard exception while reading the form is shown with its text, and the command ends.
  try {
    return reports::LoadConfirmationForm(workspace_.PrintSettingsDir(), name, options);
  } catch (const std::exception& e) {
    prompter_.Message(std::string("양식 파일을 읽을 수 없습니다.\n") + e.what(), "확인", app::Prompter::Icon::Warning);
    return std::nullopt;
  }
}

int ConfirmationCommands::ShowPreview(const ReportJob& job) {
  // The page lambda holds the job by reference; it is used only while the modal preview runs
  // below.
  ReportPreview preview([&job](reports::ReportCanvas& canvas) { job.OnPrint(canvas); },
                        QString::fromStdString(job.TitleStatus), window_ ? window_->window() : nullptr);
  preview.exec();
  // The count is read after the preview has closed.
  return preview.PageCount();
}

std::optional<std::string> ConfirmationCommands::EntryField() {
  const QComboBox* box = controls_.entryField;
  // An index below 0 means that no field is selected.
  if (!box || box->currentIndex() < 0) return std::nullopt;
  // The hook runs only once a field is selected; an unset hook is skipped and counts as agreement.
  if (consolidate && !consolidate()) return std::nullopt;
  return Text(box);
}

void ConfirmationCommands::printButton1Click() {
  std::optional<reports::ConfirmationForm> form = LoadForm(reports::kEvaluationFormName, reports::kEvaluationOptionsName);
  if (!form) return;
  // Without a checked applicant there is no page to show.
  if (reports::CheckedApplicantRows(screening_.applicants).empty()) return;
  // The field is read straight from the combo box, not through EntryField, so this command runs
  // without the consolidate step.
  const reports::EvaluationFacts facts{controls_.period ? controls_.period->text().toStdString() : std::string(),
                                       Text(controls_.entryField)};
  ReportJob job;
  job.Tag = 1;
  job.SystemSetups = true;
  job.DefaultDest = ReportJob::Destination::Preview;
  job.TitleStatus = "서류전형 평가표";
  // The callback captures the local form and facts by reference.
  job.OnPrint = [&](reports::ReportCanvas& canvas) {
    reports::PrintEvaluationForms(canvas, *form, screening_.applicants, facts);
  };
  job.Execute(previewRunner);
}

reports::CareerRunResult ConfirmationCommands::AdvToolButton14Click(bool fromSearchPage) {
  std::optional<reports::ConfirmationForm> form = LoadForm(reports::kCareerFormName, reports::kCareerOptionsName);
  // A default result is returned on every early exit: no form, no field, or a field not usable as
  // a folder name.
  if (!form) return {};
  std::string field;
  if (fromSearchPage) {
    // The PDFs go with the table shown: the search page's field.
    field = Text(controls_.searchField);
  } else {
    std::optional<std::string> chosen = EntryField();
    if (!chosen) return {};
    field = *chosen;
  }
  // Without a search tab the check box is never created, so the output is always files.
  const bool preview = checkBox1_ && checkBox1_->isChecked();
  fs::path folder;
  if (!preview) {
    try {
      // The folder is needed only for files; FieldDir throws InvalidNameError for a field that
      // cannot name a folder.
      folder = workspace_.FieldDir(field);
    } catch (const app::InvalidNameError& e) {
      prompter_.Message(e.what(), "확인", app::Prompter::Icon::Warning);
      return {};
    }
  }
  const reports::CareerRunInput input{.table = screening_.records,
                                      .form = *form,
                                      .year = controls_.year ? controls_.year() : std::string(),
                                      .preview = preview,
                                      .folder = folder,
                                      .offerFolder = true};
  // The hourglass while PDFs are written, not over a preview.
  std::optional<WaitCursor> wait;
  // The wait cursor is shown only while files are written and is released when the method returns.
  if (!preview) wait.emplace();
  // Each job from the reports code is retitled before it runs. If no runner is set, it counts as
  // zero pages.
  return reports::RunCareerConfirmations(input, prompter_, [this](const ReportJob& job) {
    ReportJob titled = job;
    titled.TitleStatus = "근무경력 확인서";
    return previewRunner ? previewRunner(titled) : 0;
  });
}

int ConfirmationCommands::AdvToolButton26Click() {
  const std::optional<std::string> field = EntryField();
  if (!field) return 0;
  reports::EducationLists lists = reports::GatherEducationLists(screening_.records);
  // Without a university column nothing is saved and nothing is said.
  if (!lists.universityColumn) return 0;

  XLForm form(workspace_.XlsInfoPath(), prompter_, window_ ? window_->window() : nullptr);
  workbook::ExportOptions& o = form.options();
  // Every formatting option is switched off except cell lines.
  o.autoSize = o.wrapText = o.textFormat = o.cellFont = o.cellColor = o.alignments = false;
  o.lineDraw = true;
  form.ApplyOptionsToControls();
  form.OfferCsvFileType();
  form.SetTargetFolder(QString::fromStdString((workspace_.DocDataDir() / *field).string()));
  form.SelectPage(XLForm::kFolder);
  form.exec();
  // A negative Tag ends the command with nothing written.
  if (form.Tag() < 0) return 0;

  const fs::path folder = form.TargetFolder().trimmed().toStdString();
  if (folder.empty()) {
    prompter_.Message("저장 폴더를 지정하세요.", "확인", app::Prompter::Icon::Warning);
    return 0;
  }
  // The type is matched by substring after upper-casing. "XLSX" contains "XLS", so it writes
  // .xlsx, as any type containing XLS does. CSV is chosen only when XLS is absent, and any other
  // type writes nothing and ends in the no-data message.
  const std::string type = form.FileTypeText().toUpper().toStdString();
  const bool xlsx = type.find("XLS") != std::string::npos;
  const bool csv = !xlsx && type.find("CSV") != std::string::npos;
  int written = 0;
  bool failed = false;
  if ((xlsx || csv) && !lists.lists.empty()) {
    std::error_code ec;
    // Creation errors are taken into ec and not checked here.
    fs::create_directories(folder, ec);
    for (const reports::EducationList& list : lists.lists) {
      // A university whose name cannot be used as a file name is skipped with a warning, and the
      // remaining lists are still written.
      const std::optional<std::string> name = reports::DocumentFileName(list.university);
      if (!name) {
        prompter_.Message("대학명을 파일 이름으로 쓸 수 없어 저장하지 않았습니다: " + list.university, "확인",
                          app::Prompter::Icon::Warning);
        continue;
      }
      const fs::path file = folder / (*name + (xlsx ? ".xlsx" : ".csv"));
      try {
        if (xlsx) {
          // The first xlsx failure stops the loop; the session has already told the user.
          if (!WriteGridThroughExportWindow(form, list.sheet, file, "Sheet1")) {
            failed = true;  // the session said why
            break;
          }
        } else {
          list.sheet.SaveToCSV(file);
        }
      } catch (const std::exception& e) {
        prompter_.Message("파일을 저장할 수 없습니다: " + file.string() + "\n" + e.what(), "확인",
                          app::Prompter::Icon::Warning);
        failed = true;
        break;
      }
      ++written;
    }
  }
  // After a failure, the count written so far is returned without the folder question or the
  // no-data message.
  if (failed) return written;
  // A zero count here covers no lists at all, all names skipped, or a type that is neither XLS nor
  // CSV.
  if (written > 0) {
    if (prompter_.AskYesNo(reports::kSavedOpenFolderQuestion, "", app::Prompter::Icon::Information))
      prompter_.OpenFolder(folder);
  } else {
    prompter_.Message(reports::kNoDataMessage, "확인", app::Prompter::Icon::Warning);
  }
  return written;
}

}  // namespace kestrova::ui
