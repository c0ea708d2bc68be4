// Saving a table under a name the user picks: the save dialog with its
// format filter, the overwrite question, the writer of the chosen format, and
// the closing report with the offer to open the folder.
//
// The writers come from the caller, so the same conversation serves every
// command that offers a sheet as a workbook or CSV file, whether the file is
// written by the export window or by the grid's own writers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"

namespace kestrova::app {

enum class SaveFormat { Xls, Xlsx, Csv, Ods, Png, Pdf };

enum class WriteOutcome {
  Written,    // the file is there
  Cancelled,  // the user stopped (the export window's "취소"); nothing to report
  Failed,     // nothing new was written; any reason was shown already
};

// Writes the chosen file in one format. A writer that throws counts as
// Failed; its exception's text is shown to the user. Writers replace an
// existing file only once the new one is complete, so a failure leaves the
// old file as it was.
using FileWriter = std::function<WriteOutcome(const std::filesystem::path& file)>;

struct SaveWriters {
  FileWriter xls;
  FileWriter xlsx;
  FileWriter csv;  // may stay empty when the filter offers no CSV entry
  FileWriter ods;
  FileWriter png;  // pictures (charts)
  FileWriter pdf;
};

// What a save conversation offers and says.
struct SaveAsStyle {
  std::string filter;               // '|'-separated, see ParseFileFilter
  std::vector<SaveFormat> formats;  // the format of each filter entry, in order
  int filterIndex = 2;              // the entry selected at first, 1-based
  std::string savedQuestion;        // after a save; Yes opens the folder
  std::string savedCaption;
  Prompter::Icon savedIcon = Prompter::Icon::None;
};

inline constexpr std::string_view kOverwriteQuestion = "파일이 존재 합니다. 덮어 쓰시겠습니까?";
inline constexpr std::string_view kSaveFailedMessage =
    "저장에 실패 하였습니다.\n저장경로를 [바탕화면]으로 설정후 저장해 보시기 바랍니다.";

// The final-score export: XLS, XLSX or ODS, XLSX preselected; "저장 되었습니다." with
// the question about the folder under the caption "탐색기 열기".
SaveAsStyle FinalExportStyle();
// The save-as routine shared by the list exports: XLS, XLSX, CSV or ODS,
// XLSX preselected; one line asks about the folder, with an empty caption.
SaveAsStyle GridSaveAsStyle();

// A chart as a picture: PNG or PDF, PNG preselected; the same question about
// the folder as the list exports.
SaveAsStyle ChartSaveStyle();

// The name the writer gets: ".xls"/".xlsx" is appended to a workbook name
// unless the upper-cased name already contains it (so "a.xlsx" stays as it
// is for both workbook formats), ".ods" unless the name ends in it,
// ".png"/".pdf" unless the name ends with it (any letter case); CSV names
// stay as chosen.
std::filesystem::path WithFormatExtension(const std::filesystem::path& chosen, SaveFormat format);

enum class SaveStatus { Saved, Cancelled, Failed };

struct SaveResult {
  SaveStatus status = SaveStatus::Cancelled;
  std::filesystem::path file{};  // the file written or meant to be written
};

// The whole conversation:
//  1. the save dialog with proposedName and the style's filter; cancel ends;
//  2. the name gets its format's extension (WithFormatExtension);
//  3. an existing file of that name: the overwrite question (caption "확인",
//     question icon); No ends. The old file is not removed beforehand: the
//     writer replaces it once the new file is complete;
//  4. the writer of the chosen entry's format;
//  5. a file that was written: the style's question, Yes opens its folder;
//     a writer that failed or left no file: kSaveFailedMessage (caption
//     "확인", warning icon).
SaveResult SaveFileAs(Prompter& prompter, const SaveAsStyle& style, std::string_view proposedName,
                      const SaveWriters& writers);

}  // namespace kestrova::app
