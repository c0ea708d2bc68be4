// The save-as routine of the list exports, with the export window as its
// XLSX writer: the grid, a proposed name and the export window's transfer
// mode are all a command gives.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/prompter.h"
#include "app/save_as.h"
#include "grid/sheet_grid.h"

class QWidget;

namespace kestrova::ui {

class XLForm;

// Writes the grid through the export window's session, with the options the
// window holds, into a new workbook as sheet 1 named sheetName, saved over
// file only once complete (an existing file is replaced, never merged into).
// False after the session told the user why.
bool WriteGridThroughExportWindow(XLForm& form, const grid::SheetGrid& grid, const std::filesystem::path& file,
                                  const std::string& sheetName);

// The export window as a writer: shown modally so that the user confirms its
// options (with transferMode >= 0 its "전송방식" is preset to that index;
// below 0 it keeps the stored choice); "취소" gives Cancelled. The grid then
// goes into a new workbook as sheet 1 named sheetName, saved over the target
// only once complete (an existing file is replaced, never merged into).
// settingsFile is the window's xlsInfo.ini (Workspace::XlsInfoPath).
app::FileWriter ExportWindowWriter(const grid::SheetGrid& grid, std::string sheetName, int transferMode,
                                   app::Prompter& prompter, std::filesystem::path settingsFile, QWidget* parent);

// The save-as routine (scores::SaveGridAs) with the export window preset to
// exportMethod for XLSX.
app::SaveResult SaveGridAs(const grid::SheetGrid& grid, std::string_view proposedName, int exportMethod,
                           app::Prompter& prompter, const std::filesystem::path& settingsFile, QWidget* parent);

}  // namespace kestrova::ui
