#include "reports/form_sheet.h"

#include <cmath>

#include "workbook/grid_import.h"
#include "workbook/workbook_io.h"

namespace kestrova::reports {

void LoadFormSheet(grid::SheetGrid& sheet, const std::filesystem::path& file) {
  const workbook::Workbook book = workbook::ReadWorkbook(file);
  if (book.sheets.empty()) throw workbook::WorkbookError("엑셀 파일에 시트가 없습니다");
  grid::SheetGrid form(0, 0);
  form.SetFixedRows(0);
  form.SetFixedCols(0);
  workbook::ImportSheetIntoGrid(book, 0, form, {});
  const workbook::Sheet& first = book.sheets.front();
  // Heights are proportions of the page: a row without a height of its own
  // is as high as the workbook draws it, not as the grid's default.
  if (const int h = workbook::RowHeightPixels(first.defaultRowHeight); h > 0) form.SetDefaultRowHeight(h);
  const workbook::Font& normal = book.Styles().front().font;
  form.SetFontName(normal.name);
  if (std::isfinite(normal.size) && normal.size >= 1 && normal.size <= 409)
    form.SetFontSize(static_cast<int>(std::lround(normal.size)));
  sheet = std::move(form);
}

}  // namespace kestrova::reports
