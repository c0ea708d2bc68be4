#pragma once

#include <QWidget>

class QFrame;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

// Page 0 of the top-level pages: the password field and the two entries.
class LoginPage : public QWidget {
  Q_OBJECT

 public:
  explicit LoginPage(QWidget* parent = nullptr);

  QFrame* panel() const { return loginPanel_; }
  QLineEdit* passwordEdit() const { return pwAdvEdit1_; }
  QPushButton* documentButton() const { return loginButton1_; }
  QPushButton* scoreButton() const { return loginButton2_; }

 signals:
  // tag 1: document evaluation, tag 2: score merging
  void loginRequested(int tag);
  void closeRequested();

 private:
  QFrame* loginPanel_;
  QLineEdit* pwAdvEdit1_;
  QPushButton* loginButton1_;
  QPushButton* loginButton2_;
  QPushButton* speedButton2_;
};

}  // namespace kestrova::ui
