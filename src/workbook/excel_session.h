// The export and import conversation with a workbook file: open or create it,
// choose or add the sheet, write a grid into it the way the user picked
// (transfer mode and options), save it, close it; and read a sheet back into
// a grid. The window of the export options drives it; so can any command.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "workbook/grid_import.h"
#include "workbook/workbook.h"

namespace kestrova::workbook {

// The options of the export window, as stored in its settings file.
struct ExportOptions {
  int transferMode = 0;      // cmbSetEvent: 0 whole sheet at once, 1 row by row, 2/3 cell by cell
  bool openAfterSave = false;  // chkExcelVisible "엑셀열기"
  bool lineDraw = true;      // chkLineDraw "셀 선그리기"
  bool mergeCells = true;    // MergeCellsCheck "셀 병합"
  bool autoSize = false;     // chkAutoSize "엑셀 속성:셀크기 자동"
  bool wrapText = false;     // WrapTextCheck "텍스트 자동 줄바꿈"
  bool textFormat = false;   // chkStrFormat "엑셀 속성: TEXT포맷"
  bool cellFont = false;     // chkCellFont "그리드 폰트속성 적용"
  bool cellColor = false;    // chkCellColor "그리드 컬러 적용"
  bool alignments = false;   // chkAlignments "그리드 정렬 적용"
  int fileExtension = 0;     // cbFileExitCombo: 0 "XLSX", 1 "XLS"
  int sheetFileType = 0;     // SheetAdvComboBox1
  bool allSheets = false;    // SheetAllCheckBox1
};

ExportOptions LoadExportOptions(const app::IniFile& ini);
void SaveExportOptions(app::IniFile& ini, const ExportOptions& options);

// The header shade of fixed rows and columns, RGB(240,240,240).
inline constexpr Rgb kHeaderShade = 0xF0F0F0;
inline constexpr std::string_view kWorkbookFileFilter = "엑셀통합문서(XLSX)|*.xlsx|엑셀97-2003(XLS)|*.xls|HTML|*.html|ODS파일(ODS)|*.ods";
inline constexpr std::string_view kExportErrorMessage = "엑셀파일 저장중 오류 발생!";
inline constexpr std::string_view kSaveErrorMessage =
    "엑셀파일 저장중 오류가 발생 하였습니다.\n\n저장 경로를 [바탕화면]으로 변경후 재시도 하시기 바랍니다.";
inline constexpr std::string_view kPictureErrorMessage = "이미지 삽입중 오류발생!";

class ExcelSession {
 public:
  // What the window around the session does for it; every hook may be empty.
  struct Hooks {
    // The user picks one of the listed sheet names; the index, or -1 when cancelled.
    std::function<int(const std::vector<std::string>& names)> chooseSheet;
    std::function<void(const std::string& text)> progressText;
    std::function<void(int maximum)> progressRange;
    std::function<void(int position)> progressPosition;
    std::function<void()> showProgress;   // the progress page is shown while a grid is written or read
    std::function<void()> closeWindow;    // the session was closed
    std::function<void(const std::filesystem::path&)> openSavedFile;  // "엑셀열기"
  };

  ExcelSession(app::Prompter& prompter, ExportOptions& options);

  Hooks hooks;
  // What ImportSheet takes from one sheet at most.
  GridImportLimits importLimits;

  // The chosen sheet number (0 when none was asked), -1 on failure.
  int OpenWorkbook(std::string fileName, int sheetNumber);
  // The sheet number; -1 when the user cancelled the choice.
  int SelectSheet(int number, std::string name);
  // The grid's row count, or -1.
  int ExportGrid(const grid::SheetGrid& grid, std::string fileName, int number, std::string name);
  // The saved file's name, or "".
  std::string SaveWorkbook(std::string name, bool report);
  std::string SaveWorkbookViaTemp(std::string name, bool report);
  void CloseWorkbook();
  // A path from the file dialog, or "" (mode "OPEN": the open dialog).
  std::string ChooseWorkbookFile(std::string_view mode);
  // Rows read into the grid, or -1.
  int ImportSheet(grid::SheetGrid& grid, const std::filesystem::path& path, int sheetNumber,
                  std::string_view stopText);

  bool IsOpen() const { return workbook_.has_value(); }
  Workbook* workbook() { return workbook_ ? &*workbook_ : nullptr; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  int SheetNumber() const { return sheetNumber_; }
  const std::string& SheetName() const { return sheetName_; }
  // "OPEN" or "SAVE": which dialog an empty file name brings up.
  const std::string& FileChoiceMode() const { return fileChoiceMode_; }
  void SetFileChoiceMode(std::string mode) { fileChoiceMode_ = std::move(mode); }
  // The sheet name and number fields of the window (shown, not edited).
  const std::string& SheetNameField() const { return sheetNameField_; }
  int SheetNumberField() const { return sheetNumberField_; }

 private:
  Sheet& ActiveSheet();
  void WriteWholeSheet(const grid::SheetGrid& grid);
  void WriteRowByRow(const grid::SheetGrid& grid);
  void WriteCellByCell(const grid::SheetGrid& grid);
  void CommonTail(const grid::SheetGrid& grid);
  void ShadeHeaders(const grid::SheetGrid& grid);
  void InsertPicture(const std::string& file, int row, int col);
  void Progress(const std::string& text);
  std::string WriteFile(const std::string& name);

  app::Prompter& prompter_;
  ExportOptions& options_;
  std::optional<Workbook> workbook_;
  std::string fileName_;
  std::string fileChoiceMode_ = "SAVE";
  int sheetNumber_ = 0;
  std::string sheetName_;
  std::string sheetNameField_;
  int sheetNumberField_ = 0;
};

// Puts a text into a cell as typing it would: a number-looking text becomes a
// number unless the cell is formatted as text ("@").
void TypeValue(Workbook& wb, Cell& cell, std::string_view text);
// Widens columns to their contents, as fitting columns does.
void AutoFitColumns(Workbook& wb, Sheet& sheet, int firstCol, int lastCol);

}  // namespace kestrova::workbook
