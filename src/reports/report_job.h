// The report job of the main window (RvSystem1): where a printed document
// goes (the print preview or a PDF file), whether the output-options dialog
// is offered first, the text of its progress window, and the print event
// that lays the document out on the canvas. The preview and the dialog are
// windows, so the job asks its runner for them; a PDF it writes itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "reports/report_canvas.h"

namespace kestrova::reports {

class ReportJob {
 public:
  enum class Destination { Preview, File };  // rdPreview, rdFile

  // Which document the print event lays out (1 the evaluation form, 2 the
  // career confirmation); the event reads it.
  int Tag = 0;
  Destination DefaultDest = Destination::Preview;
  // Whether the output-options dialog comes before the output (ssAllowSetup);
  // on the desktop that is the system's print dialog.
  bool SystemSetups = false;
  std::string TitleStatus;               // the progress window's text
  std::filesystem::path OutputFileName;  // the PDF of the file destination

  // RvSystem1Print: lays the whole job out, new pages included.
  std::function<void(ReportCanvas& canvas)> OnPrint;

  // Shows a preview job (and its output-options dialog when asked); returns
  // the pages laid out. The window supplies it; without one a preview job
  // does nothing.
  using PreviewRunner = std::function<int(const ReportJob& job)>;

  // Runs the job: a preview through the runner; a file into a PDF that is
  // written whole under a temporary name and renamed over OutputFileName
  // once complete (its folder is created when missing). Returns the pages.
  // A file that cannot be written throws text::FileError and leaves any old
  // file as it was.
  int Execute(const PreviewRunner& preview = {}) const;
};

}  // namespace kestrova::reports
