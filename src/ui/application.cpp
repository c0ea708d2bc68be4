/*
 * Wraps every event delivery, so an exception thrown while handling an event is shown in a
 * critical message box over the active window and the event loop carries on.
 */
#include "ui/application.h"

#include <QMessageBox>
#include <exception>
#include <new>

#include "app/prompter.h"

namespace kestrova::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    // The command stopped where it was; saves are whole or not at all.
    QMessageBox::critical(activeWindow(), QStringLiteral("오류"), QString::fromUtf8(app::kOutOfMemoryMessage.data()));
  } catch (const std::exception& e) {
    QMessageBox::critical(activeWindow(), QStringLiteral("오류"), QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(activeWindow(), QStringLiteral("오류"), QStringLiteral("알 수 없는 오류가 났습니다."));
  }
  // After an error the event is reported as not handled.
  return false;
}

}  // namespace kestrova::ui
