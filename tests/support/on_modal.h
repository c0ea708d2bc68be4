// Answering a modal window in a window test: the action runs once the window
// of that objectName is the active modal one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kestrova::test {

// Runs action on the modal window named name as soon as it is the active
// one. The window that is up instead when the event loop goes idle for good
// is closed, so that a test cannot hang on a dialog nobody answers.
inline void OnModal(const QString& name, std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, name, action, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name) {
      timer->stop();
      timer->deleteLater();
      action(modal);
      return;
    }
    if (++*tries > 3000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window " << name.toStdString();
      if (modal) modal->close();
    }
  });
  timer->start(10);
}

}  // namespace kestrova::test
