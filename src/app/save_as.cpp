/*
 * Runs the save-as flow. It asks the prompter for a path under the style's filter and maps the
 * chosen 1-based entry to a SaveFormat through the style's formats, which must follow the filter's
 * entry order. It then adds the format's extension and asks before replacing an existing file.
 * Next it calls the matching writer from SaveWriters, counts the save only when the writer reports
 * Written and a regular file is there, and finally offers to open the file's folder.
 */
#include "app/save_as.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Only ASCII letters change, so the bytes of a UTF-8 Korean name pass through as they are.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

const FileWriter* WriterFor(const SaveWriters& writers, SaveFormat format) {
  switch (format) {
    case SaveFormat::Xls: return &writers.xls;
    case SaveFormat::Xlsx: return &writers.xlsx;
    case SaveFormat::Csv: return &writers.csv;
    case SaveFormat::Ods: return &writers.ods;
    case SaveFormat::Png: return &writers.png;
    case SaveFormat::Pdf: return &writers.pdf;
  }
  return nullptr;
}

}  // namespace

SaveAsStyle FinalExportStyle() {
  SaveAsStyle style;
  style.filter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|ODS파일(ODS)|*.ods";
  style.formats = {SaveFormat::Xls, SaveFormat::Xlsx, SaveFormat::Ods};
  // Entry 2 is the XLSX entry, so that format is preselected.
  style.filterIndex = 2;
  style.savedQuestion = "저장 되었습니다.\n저장 경로의 탐색기를 여시겠습니까?";
  style.savedCaption = "탐색기 열기";
  style.savedIcon = Prompter::Icon::None;
  return style;
}

SaveAsStyle GridSaveAsStyle() {
  SaveAsStyle style;
  style.filter = "엑셀파일(XLS)|*.xls|엑셀호환파일(XLSX)|*.xlsx|CSV파일(CSV)|*.csv|ODS파일(ODS)|*.ods";
  style.formats = {SaveFormat::Xls, SaveFormat::Xlsx, SaveFormat::Csv, SaveFormat::Ods};
  style.filterIndex = 2;
  style.savedQuestion = "저장되었습니다. 저장위치의 탐색기 실행 하시겠습니까?";
  style.savedCaption = "";
  style.savedIcon = Prompter::Icon::Information;
  return style;
}

// The grid style's saved question, caption and icon are kept; only the filter, formats and
// preselection change.
SaveAsStyle ChartSaveStyle() {
  SaveAsStyle style = GridSaveAsStyle();
  style.filter = "PNG 그림(PNG)|*.png|PDF 문서(PDF)|*.pdf";
  style.formats = {SaveFormat::Png, SaveFormat::Pdf};
  style.filterIndex = 1;
  return style;
}

// For XLS and XLSX, ".XLS"/".XLSX" anywhere in the name, in any case, counts as present. PNG, PDF
// and ODS must end the name. CSV names are left as chosen: "Sales" becomes "Sales.xlsx", while
// "SALES.XLSX" stays as it is.
fs::path WithFormatExtension(const fs::path& chosen, SaveFormat format) {
  const std::string upper = Upper(chosen.filename().string());
  switch (format) {
    case SaveFormat::Xls:
      if (upper.find(".XLS") == std::string::npos) return fs::path(chosen.string() + ".xls");
      break;
    case SaveFormat::Xlsx:
      if (upper.find(".XLSX") == std::string::npos) return fs::path(chosen.string() + ".xlsx");
      break;
    case SaveFormat::Png:
      if (!upper.ends_with(".PNG")) return fs::path(chosen.string() + ".png");
      break;
    case SaveFormat::Pdf:
      if (!upper.ends_with(".PDF")) return fs::path(chosen.string() + ".pdf");
      break;
    case SaveFormat::Csv:
      break;
    case SaveFormat::Ods:
      if (!upper.ends_with(".ODS")) return fs::path(chosen.string() + ".ods");
      break;
  }
  return chosen;
}

SaveResult SaveFileAs(Prompter& prompter, const SaveAsStyle& style, std::string_view proposedName,
                      const SaveWriters& writers) {
  FileDialogRequest request;
  request.filter = style.filter;
  request.filterIndex = style.filterIndex;
  request.fileName = std::string(proposedName);
  const auto chosen = prompter.SaveFile(request);
  if (!chosen || chosen->path.empty()) return {SaveStatus::Cancelled, {}};

  const int entries = static_cast<int>(style.formats.size());
  // An out-of-range entry is pulled to the nearest one: with four formats, entry 9 becomes 4
  // (index 3, Ods) and entry 0 becomes 1. With no formats at all, Xlsx is used.
  const int index = std::clamp(chosen->filterIndex, 1, std::max(entries, 1)) - 1;
  const SaveFormat format = entries > 0 ? style.formats[static_cast<std::size_t>(index)] : SaveFormat::Xlsx;
  // The extension goes on before the question, so that the file asked about
  // is the file that will be replaced.
  const fs::path file = WithFormatExtension(chosen->path, format);

  // The error code keeps the filesystem calls from throwing; an error makes exists report false,
  // so no overwrite question is asked.
  std::error_code ec;
  if (fs::exists(file, ec) &&
      !prompter.AskYesNo(kOverwriteQuestion, "확인", Prompter::Icon::Question))
    return {SaveStatus::Cancelled, file};

  WriteOutcome outcome = WriteOutcome::Failed;
  const FileWriter* writer = WriterFor(writers, format);
  // A missing or empty writer leaves the outcome at Failed, which leads to the save-failed
  // message.
  if (writer && *writer) {
    try {
      outcome = (*writer)(file);
    } catch (const std::exception& e) {
      // The exception text is shown here, and the Failed outcome then also brings the general
      // save-failed message.
      prompter.Message(e.what(), "확인", Prompter::Icon::Warning);
      outcome = WriteOutcome::Failed;
    }
  }
  // A writer that cancels gets no message; the path is still returned.
  if (outcome == WriteOutcome::Cancelled) return {SaveStatus::Cancelled, file};

  // An old file of the same name proves nothing: only the writer's word and
  // the file together count as saved.
  if (outcome != WriteOutcome::Written || !fs::is_regular_file(file, ec)) {
    prompter.Message(kSaveFailedMessage, "확인", Prompter::Icon::Warning);
    return {SaveStatus::Failed, file};
  }
  if (prompter.AskYesNo(style.savedQuestion, style.savedCaption, style.savedIcon)) {
    // A bare file name lies in the working directory, so that folder is opened.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::current_path(ec);
    prompter.OpenFolder(folder);
  }
  return {SaveStatus::Saved, file};
}

}  // namespace kestrova::app
