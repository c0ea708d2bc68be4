/*
 * Builds the login page: a fixed-size framed panel holding the title, the password field and the
 * entry buttons. The panel is left unplaced so the owning window can position it. Each entry
 * button emits loginRequested with its own number, and the exit button emits closeRequested. The
 * page checks no password itself; whoever receives the signal reads the field.
 */
#include "ui/login_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::ui {

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
  setObjectName("AdvTabSheet15");
  // The panel is placed by the window (centred), not by a layout.
  loginPanel_ = new QFrame(this);
  loginPanel_->setObjectName("loginPanel");
  loginPanel_->setFrameShape(QFrame::StyledPanel);
  // A fixed size gives the window a known width and height to centre.
  loginPanel_->setFixedSize(420, 190);

  auto* title = new QLabel(QStringLiteral("소방공무원 채용시험"), loginPanel_);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);

  auto* pwLabel = new QLabel(QStringLiteral("암호:"), loginPanel_);
  pwAdvEdit1_ = new QLineEdit(loginPanel_);
  pwAdvEdit1_->setObjectName("pwAdvEdit1");
  pwAdvEdit1_->setEchoMode(QLineEdit::Password);
  pwLabel->setBuddy(pwAdvEdit1_);

  loginButton1_ = new QPushButton(QStringLiteral("서류평가 입력"), loginPanel_);
  loginButton1_->setObjectName("LoginButton1");
  // The number is also stored as a property, while the click handlers below emit the same numbers
  // directly.
  loginButton1_->setProperty("tag", 1);
  loginButton2_ = new QPushButton(QStringLiteral("점수병합 처리"), loginPanel_);
  loginButton2_->setObjectName("LoginButton2");
  loginButton2_->setProperty("tag", 2);
  speedButton2_ = new QPushButton(QStringLiteral("종료"), loginPanel_);
  speedButton2_->setObjectName("SpeedButton2");

  auto* pwRow = new QHBoxLayout;
  pwRow->addWidget(pwLabel);
  pwRow->addWidget(pwAdvEdit1_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(loginButton1_);
  buttons->addWidget(loginButton2_);
  buttons->addStretch(1);
  buttons->addWidget(speedButton2_);
  auto* box = new QVBoxLayout(loginPanel_);
  box->addWidget(title);
  box->addLayout(pwRow);
  box->addLayout(buttons);

  connect(loginButton1_, &QPushButton::clicked, this, [this] { emit loginRequested(1); });
  connect(loginButton2_, &QPushButton::clicked, this, [this] { emit loginRequested(2); });
  connect(speedButton2_, &QPushButton::clicked, this, &LoginPage::closeRequested);
  // Enter in the password field takes the entry that is offered.
  connect(pwAdvEdit1_, &QLineEdit::returnPressed, this, [this] {
    // isVisibleTo checks visibility relative to this page, so the choice follows which buttons the
    // window hid, even while the page itself is not shown. Button 1 wins when both are offered,
    // and with both hidden, Enter does nothing.
    if (loginButton1_->isVisibleTo(this)) {
      emit loginRequested(1);
    } else if (loginButton2_->isVisibleTo(this)) {
      emit loginRequested(2);
    }
  });
}

}  // namespace kestrova::ui
