/*
 * Paints report layouts onto a QPrinter through a painter canvas, and wraps that painting in an A4
 * portrait print preview. The preview reruns the layout each time it emits paintRequested and
 * keeps the page count of the latest run.
 */
#include "ui/report_preview.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "reports/painter_canvas.h"

namespace kestrova::ui {

int PaintReport(QPrinter& printer, const ReportLayout& layout) {
  printer.setFullPage(true);
  reports::PainterCanvas canvas(printer);
  if (!canvas.Active()) return 0;
  layout(canvas);
  const int pages = canvas.PageCount();
  // A failed Finish counts as nothing painted and returns 0, just as an inactive canvas does.
  return canvas.Finish() ? pages : 0;
}

ReportPreview::ReportPreview(ReportLayout layout, const QString& title, QWidget* parent)
    : QPrintPreviewDialog(parent), layout_(std::move(layout)) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(title);
  if (QPrinter* p = printer()) {
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    p->setDocName(title);
  }
  connect(this, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { pages_ = PaintReport(*printer, layout_); });
}

}  // namespace kestrova::ui
