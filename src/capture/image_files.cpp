/*
 * Writes scanned pages to disk through QSaveFile, so output goes to a temporary file and replaces
 * the target only on commit. WritePageFile handles one image and picks the encoder from the
 * extension. PdfFile builds a multi-page PDF lazily: the first AddPage opens the save file,
 * QPdfWriter and QPainter, and each page is sized from its image's resolution. Once a step fails
 * the error sticks, and later AddPage and Commit calls return it. Commit comes after the last
 * page; an uncommitted PdfFile discards its temporary file when destroyed.
 */
#include "capture/image_files.h"

#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTransform>
#include <cmath>

#include "text/strings.h"

namespace kestrova::capture {
namespace fs = std::filesystem;

namespace {

// Quality of scanned pages: text stays sharp at a fraction of the size.
constexpr int kJpegQuality = 85;
// A page without a resolution of its own is taken as this many dots per inch.
constexpr double kDefaultDpi = 200;

QString ToQ(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string Reason(const QString& detail, const fs::path& file) {
  return "파일을 저장할 수 없습니다: " + file.string() + " (" + detail.toStdString() + ")";
}

QByteArray FormatOf(const fs::path& file) {
  const std::string ext = text::AsciiLower(file.extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return "jpeg";
  if (ext == ".tif" || ext == ".tiff") return "tiff";
  if (ext == ".png") return "png";
  return {};
}

double DpiOf(const QImage& page) {
  // Dots per metre times 0.0254 gives dpi, so 7874 gives 200. Anything under 10, including an
  // unset 0, falls back to kDefaultDpi.
  const double dpi = page.dotsPerMeterX() * 0.0254;
  return dpi >= 10 ? dpi : kDefaultDpi;
}

}  // namespace

QImage Rotated(const QImage& page, int degrees) {
  switch (degrees) {
    case 90:
    case 270: return page.transformed(QTransform().rotate(degrees));
    // A half turn is the same as mirroring both axes, so no transform is needed.
    case 180: return page.mirrored(true, true);
    default: return page;
  }
}

// Asks the installed image-writer plugins at run time. The returned extension is what FormatOf
// later maps back to a writer format.
std::string PageFormat() { return QImageWriter::supportedImageFormats().contains("jpeg") ? "JPG" : "TIF"; }

std::string WritePageFile(const QImage& page, const fs::path& file) {
  const QByteArray format = FormatOf(file);
  // An empty format means an unknown extension. A known one can still lack a plugin in this Qt
  // installation.
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
    return Reason(QStringLiteral("지원하지 않는 형식"), file);
  QSaveFile out(ToQ(file));
  if (!out.open(QIODevice::WriteOnly)) return Reason(out.errorString(), file);
  QImageWriter writer(&out, format);
  if (format == "jpeg") writer.setQuality(kJpegQuality);
  if (!writer.write(page)) {
    // Drops the temporary file so the target keeps its earlier contents.
    out.cancelWriting();
    return Reason(writer.errorString(), file);
  }
  if (!out.commit()) return Reason(out.errorString(), file);
  return {};
}

PdfFile::PdfFile(fs::path target) : target_(std::move(target)) {}

PdfFile::~PdfFile() {
  // The painter ends the document on the device, so it goes first; the
  // uncommitted save file then removes its temporary file.
  painter_.reset();
  writer_.reset();
  if (file_) file_->cancelWriting();
}

bool PdfFile::AddPage(const QImage& page) {
  // Errors are sticky: after one failure every later page is refused with the same reason.
  if (!error_.empty()) return false;
  if (page.isNull()) {
    error_ = Reason(QStringLiteral("빈 이미지"), target_);
    return false;
  }
  const double dpi = DpiOf(page);
  // Millimetres are pixels × 25.4 / dpi. For example, 1654 × 2339 pixels at 200 dpi give about 210
  // × 297 mm.
  const QPageSize size(QSizeF(page.width() * 25.4 / dpi, page.height() * 25.4 / dpi), QPageSize::Millimeter);
  if (!file_) {
    file_ = std::make_unique<QSaveFile>(ToQ(target_));
    if (!file_->open(QIODevice::WriteOnly)) {
      error_ = Reason(file_->errorString(), target_);
      return false;
    }
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setCreator(QStringLiteral("Kestrova"));
    // The writer's resolution is fixed from the first page and kept for the whole document.
    writer_->setResolution(static_cast<int>(std::lround(dpi)));
    // Set before the painter begins, so the first page already has this image's size.
    writer_->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
      error_ = Reason(QStringLiteral("PDF를 시작할 수 없습니다"), target_);
      return false;
    }
  } else {
    // Set before newPage, so the next page takes this image's size.
    writer_->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    if (!writer_->newPage()) {
      error_ = Reason(QStringLiteral("새 쪽을 만들 수 없습니다"), target_);
      return false;
    }
  }
  // The whole page, in the writer's dots (its resolution is the first page's).
  const double scale = writer_->resolution() / dpi;
  // For a first page at 200 dpi and a later 2480-pixel-wide page at 300 dpi, scale is 2/3. The
  // image is drawn 1653.3 dots wide, still about 210 mm.
  painter_->drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), page);
  ++pages_;
  return true;
}

std::string PdfFile::Commit() {
  if (!error_.empty()) return error_;
  // file_ is null when no page was ever added. Either way nothing is committed.
  if (!file_ || pages_ == 0) {
    error_ = Reason(QStringLiteral("쪽이 없습니다"), target_);
    return error_;
  }
  // The painter must end before the writer goes and the file is committed, so the PDF is complete
  // in the file.
  painter_->end();
  painter_.reset();
  writer_.reset();
  // A write error recorded while painting means the file is incomplete, so it is not committed
  // even if commit would succeed.
  if (file_->error() != QFileDevice::NoError || !file_->commit()) {
    error_ = Reason(file_->errorString(), target_);
    file_.reset();
    return error_;
  }
  file_.reset();
  return {};
}

}  // namespace kestrova::capture
