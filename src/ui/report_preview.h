// Printed reports on paper and in the print preview: the layout engine draws
// on a QPrinter through the painter canvas.
#pragma once

#include <QPrintPreviewDialog>
#include <QString>

#include <functional>

#include "reports/report_canvas.h"

class QPrinter;

namespace kestrova::ui {

// Lays out a whole report job on a canvas, new pages included.
using ReportLayout = std::function<void(reports::ReportCanvas& job)>;

// Paints the report on the printer, on its whole sheet of paper (the layout
// keeps its own margins). Returns the pages painted, 0 when the printer
// could not start.
int PaintReport(QPrinter& printer, const ReportLayout& layout);

// The print preview of a report (A4 portrait); its print button prints the
// same pages on the printer chosen there. Pages are laid out afresh whenever
// the preview asks (a changed paper size or printer).
class ReportPreview : public QPrintPreviewDialog {
  Q_OBJECT

 public:
  ReportPreview(ReportLayout layout, const QString& title, QWidget* parent = nullptr);
  // Pages of the latest laying out.
  int PageCount() const { return pages_; }

 private:
  ReportLayout layout_;
  int pages_ = 0;
};

}  // namespace kestrova::ui
