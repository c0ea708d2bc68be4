#include "ui/save_grid_as.h"

#include <system_error>

#include "scores/final_export.h"
#include "ui/xl_form.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// A name next to the target that names no file, so that the session starts
// an empty workbook instead of reading the file about to be replaced.
fs::path UnusedSibling(const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(target, ec)) return target;
  for (int i = 0;; ++i) {
    fs::path candidate = target.parent_path() / (".~new" + std::to_string(i) + "-" + target.filename().string());
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

}  // namespace

bool WriteGridThroughExportWindow(XLForm& form, const grid::SheetGrid& grid, const fs::path& file,
                                  const std::string& sheetName) {
  // Nothing is written at the placeholder: it only makes the session start
  // a new book, which is then saved under the target's name.
  if (form.OpenWorkbook(UnusedSibling(file).string(), 0) < 0) return false;
  form.session().SetFileName(file.string());
  if (form.ExportGrid(grid, "", 1, sheetName) < 0) {
    form.CloseWorkbook();
    return false;
  }
  const std::string saved = form.SaveWorkbook("", true);
  form.CloseWorkbook();
  return !saved.empty();
}

app::FileWriter ExportWindowWriter(const grid::SheetGrid& grid, std::string sheetName, int transferMode,
                                   app::Prompter& prompter, fs::path settingsFile, QWidget* parent) {
  return [&grid, sheetName = std::move(sheetName), transferMode, &prompter, settingsFile = std::move(settingsFile),
          parent](const fs::path& file) {
    XLForm form(settingsFile, prompter, parent);
    if (transferMode >= 0 && transferMode <= 3) {
      form.options().transferMode = transferMode;
      form.ApplyOptionsToControls();
    }
    form.SelectPage(XLForm::kOptions);
    form.exec();
    if (form.Tag() < 0) return app::WriteOutcome::Cancelled;

    return WriteGridThroughExportWindow(form, grid, file, sheetName) ? app::WriteOutcome::Written
                                                                      : app::WriteOutcome::Failed;
  };
}

app::SaveResult SaveGridAs(const grid::SheetGrid& grid, std::string_view proposedName, int exportMethod,
                           app::Prompter& prompter, const fs::path& settingsFile, QWidget* parent) {
  return scores::SaveGridAs(
      prompter, grid, proposedName,
      ExportWindowWriter(grid, std::string(scores::kSaveAsSheetName), exportMethod, prompter, settingsFile, parent));
}

}  // namespace kestrova::ui
