// Scanned pages as files: turning a page, one page as a JPEG (or TIFF) file,
// and several pages as one PDF file. Every file is written to a temporary
// name beside its target and renamed over it when complete, so that a failed
// or cancelled write never leaves half a file and an older file of that name
// stays as it was.
#pragma once

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

class QPainter;
class QPdfWriter;
class QSaveFile;

namespace kestrova::capture {

// The page turned clockwise by 90, 180 or 270 degrees; any other value
// leaves it as it is.
QImage Rotated(const QImage& page, int degrees);

// The extension of single pages: "JPG" when JPEG files can be written, else
// "TIF".
std::string PageFormat();

// Writes the page in the format its extension names (JPG/JPEG, TIF/TIFF,
// PNG; any letter case). Empty on success, else the reason in Korean.
std::string WritePageFile(const QImage& page, const std::filesystem::path& file);

// A PDF of one page per image, each page the size of its image at the
// image's resolution. Pages go to the temporary file as they come, so that
// no page stays in memory once added.
class PdfFile {
 public:
  explicit PdfFile(std::filesystem::path target);
  ~PdfFile();  // a file not committed is removed
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  bool AddPage(const QImage& page);
  int Pages() const { return pages_; }
  // Finishes the file and renames it over the target; empty on success,
  // else the reason in Korean (the target is then untouched).
  std::string Commit();
  // Why the last step failed; empty when none did.
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path target_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  int pages_ = 0;
  std::string error_;
};

}  // namespace kestrova::capture
