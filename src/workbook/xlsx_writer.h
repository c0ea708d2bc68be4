// Writing the workbook model to an .xlsx file. libxlsxwriter writes the
// package (styles, sheets, columns, pictures); the rows and cells of each
// sheet part are written here and deflated on every core, as they are nearly
// all of a large file's size and time.
//
// Units as in the model: column widths in the character units a spreadsheet
// program shows and takes as ColumnWidth (8.43 is the default 64-pixel
// column; the file itself stores that value plus the cell padding, about
// 9.14), row heights in points, picture sizes and offsets in screen pixels
// (96 per inch).
//
// The workbook's "Normal" style stays the library's (Calibri 11), because the
// character unit of column widths is measured with it; every written cell
// carries its own format, so cells show the model's fonts, style 0 included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook.h"

namespace kestrova::workbook {

struct PictureFailure {
  int sheet = 0;        // index into Workbook::sheets
  Picture picture;
};

struct XlsxWriteReport {
  // Pictures that were left out (unreadable, not an image, not PNG/JPEG/
  // GIF/BMP). A picture is not worth losing the whole file over: the caller
  // shows "이미지 삽입중 오류발생!" and goes on, as the export does.
  std::vector<PictureFailure> failedPictures;
};

// Writes every sheet in order (names, hidden state, the active sheet), its
// cells with their styles, merged areas, column widths and hidden columns, row
// heights and hidden rows, and pictures. Cells covered by a merged area keep
// their own formats (so borders show on every cell of the area) but not their
// values, as merging does; merged areas that overlap an earlier one are left
// out. Texts are cut to the 32,767 characters a cell holds, bytes that are
// not UTF-8 become U+FFFD, and NaN or infinite numbers show as "#NUM!". A
// book in the 1904 date system is written in the 1900 one, its dates (numbers
// with a date format) moved so that they keep their day.
//
// The file is written next to the target under a temporary name, checked
// (read back whole when the disk is short of room: the library does not
// notice a full disk), and only then renamed over the target.
//
// Throws WorkbookError (Korean message) for a model that cannot become a valid
// file (no sheets, an invalid or duplicate sheet name, cells beyond
// 1,048,576 rows x 16,384 columns, a merged area of more than a million cells,
// more than 65,535 merged areas in a sheet) and for a target that cannot be
// written; the old file is then unchanged.
XlsxWriteReport WriteXlsx(const Workbook& book, const std::filesystem::path& target);

// Whether a spreadsheet program takes `name` for sheet number exceptIndex
// (pass -1 for a new sheet): not empty, at most 31 characters (UTF-8
// characters, not bytes), none of []:*?/\ and no control characters, no
// apostrophe at either end, not "History", and no other sheet of the book
// with the same name in any letter case.
bool IsValidSheetName(std::string_view name, const Workbook& book, int exceptIndex);

// --- rules every workbook writer keeps -------------------------------------------

// Text as a file can hold it: valid UTF-8 (bad bytes become U+FFFD) and at
// most the 32,767 characters a cell holds; text itself, or scratch filled.
const std::string& FileText(const std::string& text, std::string& scratch);
// A sheet name for messages, made valid UTF-8.
std::string CleanName(std::string_view s);
// Merged areas of a sheet as a file can hold them: inside the sheet, more
// than one cell, not overlapping an earlier one, sorted by first row.
// Throws WorkbookError for an area of more than a million cells or more than
// 65,535 areas.
std::vector<Range> UsableMerges(const Sheet& sheet);
// Checks a book before a file is started (sheets, their names, cells beyond
// 1,048,576 rows x 16,384 columns) and gives each sheet's usable merges.
std::vector<std::vector<Range>> CheckWritable(const Workbook& book);

// Pixel size and resolution of a PNG, JPEG, GIF or BMP image, read from its
// header bytes; nothing when the bytes are not such an image.
struct ImageInfo {
  int width = 0, height = 0;
  double xDpi = 96, yDpi = 96;
};
std::optional<ImageInfo> ReadImageInfo(std::string_view bytes);

}  // namespace kestrova::workbook
