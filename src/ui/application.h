#pragma once

#include <QApplication>

namespace kestrova::ui {

// The application object. An error that escapes a command is shown in a
// message box and the program carries on with the next event.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kestrova::ui
