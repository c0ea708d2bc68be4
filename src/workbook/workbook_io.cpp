/*
 * Picks a reader by a file's leading bytes and a writer by its lower-cased name. ReadWorkbook
 * checks that the path is a regular file, reads up to eight bytes and closes the stream. It then
 * passes the path to the ODS, XLSX or XLS reader, and each of those opens the file again itself.
 * WriteWorkbook asks WorkbookFormatFor for the format and calls exactly one writer.
 */
#include "workbook/workbook_io.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "workbook/html_writer.h"
#include "workbook/ods_reader.h"
#include "workbook/ods_writer.h"
#include "workbook/xls_reader.h"
#include "workbook/xls_writer.h"
#include "workbook/xlsx_reader.h"
#include "workbook/xlsx_writer.h"

namespace kestrova::workbook {

Workbook ReadWorkbook(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec))
    throw WorkbookError("엑셀 파일을 읽을 수 없습니다: 파일이 없습니다 (" + file.string() + ")");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw WorkbookError("엑셀 파일을 읽을 수 없습니다: 파일을 열 수 없습니다 (" + file.string() + ")");
  char head[8] = {};
  in.read(head, sizeof head);
  // gcount covers files shorter than eight bytes: a 3-byte file gives a 3-byte view, which matches
  // no signature and reaches the final throw.
  const std::string_view magic(head, static_cast<std::size_t>(in.gcount()));
  in.close();
  // A ZIP archive starts with a local file header, or, when it holds
  // nothing, with the end of its directory.
  if (magic.starts_with(std::string_view("PK\x03\x04", 4)) || magic.starts_with(std::string_view("PK\x05\x06", 4)))
    return IsOdsArchive(file) ? ReadOds(file) : ReadXlsx(file);
  if (magic.starts_with(std::string_view("\xD0\xCF\x11\xE0", 4))) return ReadXls(file);
  throw WorkbookError("엑셀 파일 형식이 아닙니다");
}

WorkbookFormat WorkbookFormatFor(const std::filesystem::path& file) {
  std::string name = file.string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The checks run in this order, so ".html" anywhere wins: "report.html.xlsx" is written as HTML,
  // while "a.ods.xlsx" becomes .xlsx.
  if (name.find(".html") != std::string::npos) return WorkbookFormat::Html;
  // A name that ends in ".ods" is meant as one, even "a.xlsx.ods".
  if (name.ends_with(".ods")) return WorkbookFormat::Ods;
  if (name.find(".xlsx") != std::string::npos) return WorkbookFormat::Xlsx;
  // Any other name falls to .xls, including "a.xlsm", which holds ".xls" but not ".xlsx".
  return WorkbookFormat::Xls;
}

void WriteWorkbook(const Workbook& book, const std::filesystem::path& file) {
  switch (WorkbookFormatFor(file)) {
    case WorkbookFormat::Html:
      WriteHtml(book, book.activeSheet, file);
      return;
    case WorkbookFormat::Xlsx:
      WriteXlsx(book, file);
      return;
    case WorkbookFormat::Ods:
      WriteOds(book, file);
      return;
    case WorkbookFormat::Xls:
      WriteXls(book, file);
      return;
  }
}

}  // namespace kestrova::workbook
