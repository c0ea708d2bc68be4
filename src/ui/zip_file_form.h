// The archive window (TzipFileForm1): extracts a zip archive into a folder
// with a running log, a progress bar, the destination's files and a listing
// of the archive's entries. A caller creates it, switches on attached mode
// when the window should show itself while it works (and close when done),
// calls ExtractArchive and frees it. The checks and the extraction itself
// live in tools::ArchiveExtractor.
#pragma once

#include <QDialog>
#include <filesystem>

#include "app/prompter.h"
#include "grid/sheet_grid.h"
#include "tools/zip_extract.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kestrova::ui {

class SheetView;

class ZipFileForm : public QDialog {
  Q_OBJECT

 public:
  explicit ZipFileForm(app::Prompter& prompter, QWidget* parent = nullptr);
  ~ZipFileForm() override;

  // The number of files extracted, or 0. Empty arguments are taken from
  // zipFileNameEdit and AdvDirectoryEdit1.
  int ExtractArchive(const std::filesystem::path& archive = {}, const std::filesystem::path& destination = {});

  bool attachedMode() const { return attached_; }
  void SetAttachedMode(bool on) { attached_ = on; }
  int Tag() const { return tag_; }

  tools::ArchiveExtractor& extractor() { return extractor_; }
  const tools::ExtractOutcome& lastOutcome() const { return extractor_.lastOutcome(); }
  // The extracted counter of the last extraction; the progress bar's tag.
  int lastCount() const { return extractor_.lastCount(); }

  QPlainTextEdit* memo() const { return memo1_; }
  QProgressBar* progressBar() const { return progressBar1_; }
  QListWidget* fileList() const { return checkFileListBoxEx1_; }
  const grid::SheetGrid& listing() const { return listing_; }

  // "닫기": tag 0, close.
  void CANCELBtnClick();

 private:
  class Listener;
  void FillFileList(const std::filesystem::path& folder);
  void ShowListing(const std::vector<tools::ZipEntry>& entries);

  app::Prompter& prompter_;
  tools::ArchiveExtractor extractor_;
  grid::SheetGrid listing_;
  bool attached_ = false;
  int tag_ = 0;

  QTabWidget* pages_ = nullptr;
  QLineEdit* zipFileNameEdit_ = nullptr;
  QLineEdit* advDirectoryEdit1_ = nullptr;
  QListWidget* checkFileListBoxEx1_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  SheetView* advGrid1_ = nullptr;
};

}  // namespace kestrova::ui
