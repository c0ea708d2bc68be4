/*
 * Builds a PDF in a memory buffer through a QPdfWriter that a PainterCanvas paints on. Save ends
 * the painting and writes the bytes to disk in one atomic step. All drawing through Canvas() must
 * come before Save.
 */
#include "reports/pdf_document.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include "text/atomic_file.h"

namespace kestrova::reports {

// Dots of the PDF's device: positive pen widths count in them, as on a
// common office laser printer.
constexpr int kPdfResolution = 600;

PdfDocument::PdfDocument(std::string_view title) : buffer_(&bytes_), writer_(&buffer_) {
  buffer_.open(QIODevice::WriteOnly);
  writer_.setResolution(kPdfResolution);
  writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                    QPageLayout::Millimeter));
  writer_.setCreator(QStringLiteral("Kestrova"));
  if (!title.empty()) writer_.setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  canvas_ = std::make_unique<PainterCanvas>(writer_);
}

// The canvas is destroyed before the writer and buffer, so an unsaved document ends its painting
// into the buffer and is then dropped.
PdfDocument::~PdfDocument() = default;

void PdfDocument::Save(const std::filesystem::path& file) {
  // Finish is false once painting has ended, so a second Save throws without touching the file.
  if (!canvas_->Finish()) throw text::FileError("Cannot Create file " + file.string());
  buffer_.close();
  text::WriteFileAtomically(file, std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())));
}

}  // namespace kestrova::reports
