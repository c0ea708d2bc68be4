/*
 * Converts one sheet of a readable file into CSV, .xlsx, .xls or .ods. RunConvertBatch reads the
 * options and exactly two paths and picks the output format from the target's extension. A CSV
 * input then goes through a SheetGrid; any other input is read as a Workbook, and SheetIndex
 * chooses the sheet. From a Workbook, ImportSheetIntoGrid produces CSV, or else the chosen sheet
 * alone stays in the book and goes to WriteBook. The --displayed choice decides whether number
 * formats are applied on the way.
 */
#include "scores/convert_batch.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "grid/sheet_grid.h"
#include "scores/adjusted_batch.h"
#include "text/strings.h"
#include "workbook/grid_export.h"
#include "workbook/grid_import.h"
#include "workbook/number_format.h"
#include "workbook/ods_writer.h"
#include "workbook/workbook_io.h"
#include "workbook/xls_writer.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::scores {
namespace {

namespace fs = std::filesystem;

enum class Format { Csv, Xlsx, Xls, Ods };

// Only the output's extension decides the format, regardless of letter case; any other extension,
// or none, gives nothing and the run stops as an argument error.
std::optional<Format> OutputFormat(const fs::path& file) {
  const std::string ext = text::AsciiLower(file.extension().string());
  if (ext == ".csv") return Format::Csv;
  if (ext == ".xlsx") return Format::Xlsx;
  if (ext == ".xls") return Format::Xls;
  if (ext == ".ods") return Format::Ods;
  return std::nullopt;
}

// The index of the sheet --sheet names; nothing when no sheet is that.
std::optional<int> SheetIndex(const workbook::Workbook& book, const std::optional<std::string>& wanted) {
  const int count = static_cast<int>(book.sheets.size());
  // Without --sheet the active sheet is used, clamped into range in case the stored index lies
  // outside the sheet list.
  if (!wanted) return std::clamp(book.activeSheet, 0, count - 1);
  // Names are tried before numbers, and an exact match before a case-insensitive one: with sheets
  // "2" and "Data", "--sheet 2" picks the sheet named "2" at index 0, not the second sheet.
  for (int i = 0; i < count; ++i)
    if (book.sheets[static_cast<std::size_t>(i)].name == *wanted) return i;
  for (int i = 0; i < count; ++i)
    if (text::EqualsNoCase(book.sheets[static_cast<std::size_t>(i)].name, *wanted)) return i;
  const std::string_view n = *wanted;
  // A number is tried only for all-digit text shorter than nine characters, so stoi cannot
  // overflow; "0" and numbers above the sheet count fall through to nothing.
  if (!n.empty() && n.find_first_not_of("0123456789") == std::string_view::npos && n.size() < 9) {
    const int number = std::stoi(std::string(n));
    if (number >= 1 && number <= count) return number - 1;
  }
  return std::nullopt;
}

// Numbers and booleans as their formats show them, styles kept.
void MakeDisplayed(workbook::Workbook& book, workbook::Sheet& sheet) {
  // Only Number and Boolean cells change: each gets the text its format shows and becomes a Text
  // cell, so writers store that text instead of the value. Rows may differ in length, hence
  // ColCountOf per row.
  workbook::CellFormatter formatter(book);
  for (int r = 0; r < sheet.RowCount(); ++r)
    for (int c = 0; c < sheet.ColCountOf(r); ++c) {
      workbook::Cell& cell = sheet.At(r, c);
      if (cell.type != workbook::CellType::Number && cell.type != workbook::CellType::Boolean) continue;
      cell.text = formatter.Text(cell, true);
      cell.type = workbook::CellType::Text;
    }
}

void WriteBook(const workbook::Workbook& book, const fs::path& file, Format format) {
  switch (format) {
    case Format::Xlsx: workbook::WriteXlsx(book, file); return;
    case Format::Xls: workbook::WriteXls(book, file); return;
    case Format::Ods: workbook::WriteOds(book, file); return;
    // CSV output is saved by the caller through a grid, so nothing is done here.
    case Format::Csv: return;
  }
}

}  // namespace

int RunConvertBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::optional<std::string> sheetArg;
  std::optional<bool> displayed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sheet") {
      // --sheet must be followed by a nonempty value.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "--sheet 뒤에 시트 번호(1부터)나 시트 이름을 적으세요.\n";
        return kBatchUsage;
      }
      sheetArg = args[++i];
    } else if (a == "--values" || a == "--displayed") {
      const bool shown = a == "--displayed";
      // Repeating the same one of --values or --displayed is allowed; giving both is an argument
      // error.
      if (displayed && *displayed != shown) {
        err << "--values와 --displayed는 함께 쓸 수 없습니다.\n";
        return kBatchUsage;
      }
      displayed = shown;
    } else if (a.starts_with("--")) {
      err << "알 수 없는 옵션입니다: " << a << '\n';
      return kBatchUsage;
    } else {
      files.push_back(a);
    }
  }
  // Exactly two non-option arguments are required: the input, then the output.
  if (files.size() != 2) {
    err << "입력 파일과 출력 파일을 적으세요.\n사용법: kestrova-batch " << kConvertBatchUsage << '\n';
    return kBatchUsage;
  }
  const fs::path in = files[0], target = files[1];
  const std::optional<Format> format = OutputFormat(target);
  // The output format is checked before the input's existence, so a bad output name is an argument
  // error even when the input is also missing.
  if (!format) {
    err << "출력 파일의 형식을 알 수 없습니다 (.csv, .xlsx, .xls, .ods): " << target.string() << '\n';
    return kBatchUsage;
  }
  std::error_code ec;
  if (!fs::is_regular_file(in, ec)) {
    err << "입력 파일이 없습니다: " << in.string() << '\n';
    return kBatchFailed;
  }
  const bool asDisplayed = displayed.value_or(false);

  std::string sheetName;
  try {
    // A ".csv" extension alone makes the input a CSV; any other file goes through ReadWorkbook,
    // which reads by content.
    if (text::AsciiLower(in.extension().string()) == ".csv") {
      // A CSV has one sheet, so only "--sheet 1" is accepted.
      if (sheetArg && *sheetArg != "1") {
        err << "CSV 파일에는 시트가 하나뿐입니다 (--sheet 1): " << *sheetArg << '\n';
        return kBatchUsage;
      }
      grid::SheetGrid grid(2, 2);
      for (const std::string& warning : grid.LoadFromCSV(in).warnings) err << "경고: " << warning << '\n';
      sheetName = "Sheet1";
      if (*format == Format::Csv) {
        grid.SaveToCSV(target);
      } else {
        workbook::Workbook book;
        // cellFormats is on so that numeric texts from the CSV become numbers in the workbook.
        workbook::Sheet sheet = workbook::GridToSheet(grid, book, {.cellFormats = true, .cellProperties = false});
        sheet.name = sheetName;
        book.sheets.push_back(std::move(sheet));
        WriteBook(book, target, *format);
      }
    } else {
      workbook::Workbook book = workbook::ReadWorkbook(in);
      const std::optional<int> index = SheetIndex(book, sheetArg);
      if (!index) {
        // SheetIndex gives nothing only when --sheet was given, so sheetArg holds a value here;
        // every sheet name is listed so the caller can choose one.
        err << "그런 시트가 없습니다: " << *sheetArg << " (시트 " << book.sheets.size() << "개: ";
        for (std::size_t i = 0; i < book.sheets.size(); ++i) err << (i ? ", " : "") << book.sheets[i].name;
        err << ")\n";
        return kBatchFailed;
      }
      sheetName = book.sheets[static_cast<std::size_t>(*index)].name;
      if (*format == Format::Csv) {
        grid::SheetGrid grid(2, 2);
        // For CSV, importCellFormats follows --displayed: plain values by default, formatted texts
        // with --displayed.
        workbook::ImportSheetIntoGrid(book, *index, grid,
                                      {.importCellFormats = asDisplayed, .importCellProperties = false});
        grid.SaveToCSV(target);
      } else {
        // The chosen sheet alone, with the book's style table.
        workbook::Sheet sheet = std::move(book.sheets[static_cast<std::size_t>(*index)]);
        // The sheet is unhidden because it becomes the only sheet, and activeSheet is set to 0 to
        // point at it.
        sheet.hidden = false;
        book.sheets.clear();
        if (asDisplayed) MakeDisplayed(book, sheet);
        book.sheets.push_back(std::move(sheet));
        book.activeSheet = 0;
        WriteBook(book, target, *format);
      }
    }
  } catch (const std::exception& e) {
    // Any exception from reading or writing is reported with its message and ends the run as a
    // failure.
    err << "변환할 수 없습니다: " << in.string() << " -> " << target.string() << '\n' << e.what() << '\n';
    return kBatchFailed;
  }
  out << "변환 완료: " << in.string() << " (시트 '" << sheetName << "') -> " << target.string() << '\n';
  return kBatchOk;
}

}  // namespace kestrova::scores
