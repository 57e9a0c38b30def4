#include "controlpanel/window/promo_windows.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/promo_address.h"
#include "controlpanel/window/svg_picture.h"

namespace tremmox::panel {

PromoWindow::PromoWindow(const QString& name, const QString& background, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(name);
  setFixedSize(640, 480);
  setWindowModality(Qt::ApplicationModal);
  Image1 = new SvgPicture(background, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 640, 480);
}

void PromoWindow::ShowModal() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

void PromoWindow::sbtnGetBonusClick() {
  QDesktopServices::openUrl(RegistrationAddress(Code()));
  close();
}

void PromoWindow::sbtnCloseClick() { close(); }

TfmQrd_TMX_PromoMainEn::TfmQrd_TMX_PromoMainEn(QWidget* owner)
    : PromoWindow(QStringLiteral("fmQrd_TMX_PromoMainEn"), QStringLiteral(":/artwork/promo_en.svg"),
                  owner) {
  setWindowTitle(QStringLiteral("Ashen Frontier"));
  sbtnGetBonus = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnGetBonus->setObjectName(QStringLiteral("sbtnGetBonus"));
  sbtnGetBonus->setGeometry(224, 424, 188, 38);
  sbtnClose = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
  sbtnClose->setGeometry(606, 6, 26, 26);
  connect(sbtnGetBonus, &QAbstractButton::clicked, this, &PromoWindow::sbtnGetBonusClick);
  connect(sbtnClose, &QAbstractButton::clicked, this, &PromoWindow::sbtnCloseClick);
}

TfmQrd_TMX_PromoMain::TfmQrd_TMX_PromoMain(QWidget* owner)
    : PromoWindow(QStringLiteral("fmQrd_TMX_PromoMain"), QStringLiteral(":/artwork/promo_ru.svg"),
                  owner) {
  setWindowTitle(QStringLiteral("Ashen Frontier"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(28, 429, 275, 17);
  Edit1->setFrame(false);
  Edit1->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #1a0a07; color: #ffe4c2; border: none;"
      " selection-background-color: #ff7a1a; font-family: 'DejaVu Sans'; font-size: 11px; }"));
  // Upper case as typed, the cursor left where it was.
  connect(Edit1, &QLineEdit::textEdited, Edit1, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = Edit1->cursorPosition();
    Edit1->setText(upper);
    Edit1->setCursorPosition(cursor);
  });
  sbtnGetBonus = new PictureButton(PictureButton::Face::kPicture,
                                   QStringLiteral(":/artwork/button_bonus_ru.svg"), this);
  sbtnGetBonus->setObjectName(QStringLiteral("sbtnGetBonus"));
  sbtnGetBonus->setGeometry(333, 420, 282, 38);
  sbtnClose = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
  sbtnClose->setGeometry(612, 2, 26, 26);
  lbPromoKey = new QLabel(QStringLiteral("Код не найден"), this);
  lbPromoKey->setObjectName(QStringLiteral("lbPromoKey"));
  lbPromoKey->setGeometry(39, 383, 269, 14);
  QFont small(QStringLiteral("Tahoma"));
  small.setPointSize(8);
  lbPromoKey->setFont(small);
  lbPromoKey->setStyleSheet(QStringLiteral("color: silver; background: transparent;"));
  lbPromoKey->hide();
  connect(sbtnGetBonus, &QAbstractButton::clicked, this, &PromoWindow::sbtnGetBonusClick);
  connect(sbtnClose, &QAbstractButton::clicked, this, &PromoWindow::sbtnCloseClick);
}

QString TfmQrd_TMX_PromoMain::Code() const { return Edit1->text(); }

}  // namespace tremmox::panel
