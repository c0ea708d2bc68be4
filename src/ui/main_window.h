#pragma once

#include <QMainWindow>

namespace kestrova::ui {

// The program's single window.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace kestrova::ui
