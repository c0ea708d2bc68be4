#include "ui/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>

namespace kestrova::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TFsForm1");
  setWindowTitle(QStringLiteral("소방공무원 점수 처리 프로그램"));
  auto* title = new QLabel(QStringLiteral("  소방공무원 채용 평가처리 프로그램"), this);
  title->setAlignment(Qt::AlignCenter);
  setCentralWidget(title);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("종료"), QStringLiteral("종료 하시겠습니까?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  if (box.exec() == QMessageBox::Yes) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kestrova::ui
