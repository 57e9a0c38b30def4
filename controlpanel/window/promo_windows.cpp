/*
 * Builds the two promo windows on one base that lays out each child in 640 x 480 design pixels and
 * remembers every placement. ShowModal picks a scale from the owner's screen, resizes the window
 * and recomputes each remembered child from its design rectangle before showing. A get-bonus click
 * asks the subclass for its code, builds the address, and either closes the window once a browser
 * starts or shows the address in a label that stays hidden until then. The subclasses differ in
 * their picture, their child widgets and, for the one with a text field, the code.
 */
#include "controlpanel/window/promo_windows.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

#include "controlpanel/window/picture_button.h"
#include "controlpanel/window/promo_address.h"
#include "controlpanel/window/svg_picture.h"

namespace tremmox::panel {

PromoWindow::PromoWindow(const QString& name, const QString& background, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(name);
  setFixedSize(kDesignWidth, kDesignHeight);
  // While shown, it blocks input to every other window of the program.
  setWindowModality(Qt::ApplicationModal);
  Image1 = new SvgPicture(background, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // Scaled so the picture fills whatever size ApplyScale gives its widget.
  Image1->SetScaled(true);
  Place(Image1, QRect(0, 0, kDesignWidth, kDesignHeight));

  lbNoBrowser = new QLabel(this);
  lbNoBrowser->setObjectName(QStringLiteral("lbNoBrowser"));
  lbNoBrowser->setWordWrap(true);
  lbNoBrowser->setAlignment(Qt::AlignCenter);
  // Selectable so the address it shows can be copied.
  lbNoBrowser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lbNoBrowser->setStyleSheet(QStringLiteral(
      "QLabel { background: #1a0a07; color: #ffe4c2; border: 1px solid #ff7a1a;"
      " border-radius: 4px; padding: 4px; font-family: 'DejaVu Sans'; font-size: 12px; }"));
  // Placed through Place like every other child, so the message scales with the window.
  Place(lbNoBrowser, QRect(40, 150, 560, 84));
  lbNoBrowser->hide();
}

// The 1.0 in the minimum stops any enlarging. For an available area of 800 x 400: min(1, 1.25,
// 0.833) = 0.833, giving 533 x 400 centred in that area; for 1280 x 1024 the scale is 1 and the
// size stays 640 x 480.
QRect PromoWindow::Placement(const QRect& available) {
  const qreal scale = std::min({1.0, available.width() / qreal(kDesignWidth),
                                available.height() / qreal(kDesignHeight)});
  const QSize size(static_cast<int>(kDesignWidth * scale), static_cast<int>(kDesignHeight * scale));
  QRect place(QPoint(0, 0), size);
  place.moveCenter(available.center());
  return place;
}

void PromoWindow::Place(QWidget* child, const QRect& design) {
  // The design rectangle is kept so that every scale is computed from it, not from the current
  // geometry, and rounding does not pile up across rescales.
  places_.append({child, design});
  child->setGeometry(design);
}

void PromoWindow::ApplyScale(qreal scale) {
  // Replaces the fixed size set in the constructor.
  setFixedSize(static_cast<int>(kDesignWidth * scale), static_cast<int>(kDesignHeight * scale));
  for (const auto& [child, design] : places_) {
    // At scale 0.833 the close box at 606, 6, 26 x 26 becomes 505, 5, 21.7 x 21.7 before toRect
    // rounds it.
    child->setGeometry(QRectF(QPointF(design.topLeft()) * scale, QSizeF(design.size()) * scale)
                           .toRect());
  }
}

void PromoWindow::ShowModal() {
  const QWidget* owner = parentWidget();
  // With no owner the primary screen is used; with no screen at all the window keeps its design
  // size and is placed by the window system.
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect place = Placement(screen->availableGeometry());
    // The placement keeps the aspect ratio, so its width alone gives the scale.
    ApplyScale(place.width() / qreal(kDesignWidth));
    move(place.topLeft());
  }
  show();
  // raise and activateWindow put the window in front and give it keyboard input.
  raise();
  activateWindow();
}

void PromoWindow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape closes; Escape with a modifier goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PromoWindow::sbtnGetBonusClick() {
  // Code is virtual: the base returns an empty code, so the English window's address ends in
  // "invite=".
  const QUrl address = RegistrationAddress(Code());
  // openUrl returns false when nothing could open the address; the window then stays open.
  if (QDesktopServices::openUrl(address)) {
    lbNoBrowser->hide();
    close();
    return;
  }
  // Closing now would look as if the click did nothing.
  lbNoBrowser->setText(
      QStringLiteral("No web browser could be started. Open this address in a browser:\n%1")
          .arg(QString::fromLatin1(address.toEncoded())));
  lbNoBrowser->show();
  // The buttons are created after the label, so raise is needed to put the label above them.
  lbNoBrowser->raise();
}

void PromoWindow::sbtnCloseClick() { close(); }

TfmQrd_TMX_PromoMainEn::TfmQrd_TMX_PromoMainEn(QWidget* owner)
    : PromoWindow(QStringLiteral("fmQrd_TMX_PromoMainEn"), QStringLiteral(":/artwork/promo_en.svg"),
                  owner) {
  setWindowTitle(QStringLiteral("Ashen Frontier"));
  // Transparent buttons lie over the buttons drawn in the picture; having no word, they get
  // accessible names.
  sbtnGetBonus = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnGetBonus->setObjectName(QStringLiteral("sbtnGetBonus"));
  Place(sbtnGetBonus, QRect(224, 424, 188, 38));
  sbtnGetBonus->setAccessibleName(QStringLiteral("Register and get the bonus"));
  sbtnClose = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
  Place(sbtnClose, QRect(606, 6, 26, 26));
  sbtnClose->setAccessibleName(QStringLiteral("Close"));
  connect(sbtnGetBonus, &QAbstractButton::clicked, this, &PromoWindow::sbtnGetBonusClick);
  connect(sbtnClose, &QAbstractButton::clicked, this, &PromoWindow::sbtnCloseClick);
}

TfmQrd_TMX_PromoMain::TfmQrd_TMX_PromoMain(QWidget* owner)
    : PromoWindow(QStringLiteral("fmQrd_TMX_PromoMain"), QStringLiteral(":/artwork/promo_ru.svg"),
                  owner) {
  setWindowTitle(QStringLiteral("Ashen Frontier"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Place(Edit1, QRect(28, 429, 275, 17));
  Edit1->setAccessibleName(QStringLiteral("Promotional code"));
  Edit1->setFrame(false);
  Edit1->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #1a0a07; color: #ffe4c2; border: none;"
      " selection-background-color: #ff7a1a; font-family: 'DejaVu Sans'; font-size: 11px; }"));
  // Upper case as typed, the cursor left where it was.
  connect(Edit1, &QLineEdit::textEdited, Edit1, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    // setText moves the cursor to the end, so it is put back: typing "a" between "X" and "Y" gives
    // "XAY" with the cursor still after "A".
    const int cursor = Edit1->cursorPosition();
    Edit1->setText(upper);
    Edit1->setCursorPosition(cursor);
  });
  sbtnGetBonus = new PictureButton(PictureButton::Face::kPicture,
                                   QStringLiteral(":/artwork/button_bonus_ru.svg"), this);
  sbtnGetBonus->setObjectName(QStringLiteral("sbtnGetBonus"));
  Place(sbtnGetBonus, QRect(333, 420, 282, 38));
  sbtnGetBonus->setAccessibleName(QStringLiteral("Получить бонус"));
  sbtnClose = new PictureButton(PictureButton::Face::kTransparent, {}, this);
  sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
  Place(sbtnClose, QRect(612, 2, 26, 26));
  sbtnClose->setAccessibleName(QStringLiteral("Close"));
  lbPromoKey = new QLabel(QStringLiteral("Код не найден"), this);
  lbPromoKey->setObjectName(QStringLiteral("lbPromoKey"));
  Place(lbPromoKey, QRect(39, 383, 269, 14));
  QFont small(QStringLiteral("Tahoma"));
  small.setPointSize(8);
  lbPromoKey->setFont(small);
  lbPromoKey->setStyleSheet(QStringLiteral("color: silver; background: transparent;"));
  // The label is created hidden.
  lbPromoKey->hide();
  connect(sbtnGetBonus, &QAbstractButton::clicked, this, &PromoWindow::sbtnGetBonusClick);
  connect(sbtnClose, &QAbstractButton::clicked, this, &PromoWindow::sbtnCloseClick);
}

// Returns the field as it stands, already upper case; RegistrationAddress encodes it.
QString TfmQrd_TMX_PromoMain::Code() const { return Edit1->text(); }

}  // namespace tremmox::panel
