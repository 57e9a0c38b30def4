/*
 * Builds the window from one SeatViewModel per simulator seat, each a child of the window, plus a
 * combo box, header labels, the picture and the timeline. The combo box's current index picks
 * which model the picture, timeline and header show. A 33 ms timer polls every model and repaints,
 * about 30 times a second.
 */
#include "seatsim/gui/seat_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>

namespace tremmox::seatsim {

namespace {
constexpr int64_t kWindowNs = 10'000'000'000;  // ten seconds of timeline
}

SeatWindow::SeatWindow(const Simulator& sim, QWidget* parent)
    : QWidget(parent),
      seatChoice_(new QComboBox(this)),
      name_(new QLabel(this)),
      details_(new QLabel(this)),
      state_(new QLabel(this)),
      picture_(new SeatPicture(this)),
      timeline_(new TimelineView(this)) {
  setObjectName("seatWindow");
  setWindowTitle("Tremmox seat simulator");
  seatChoice_->setObjectName("seatChoice");
  name_->setObjectName("seatName");
  details_->setObjectName("status");
  state_->setObjectName("plugState");
  QFont big = name_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  name_->setFont(big);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // plug ids get copied
  state_->setAlignment(Qt::AlignCenter);
  state_->setMinimumWidth(130);
  for (const auto& seat : sim.seats()) {
    // Combo entries and models are added in the same order, so a combo index is also an index into
    // models_.
    models_.push_back(new SeatViewModel(*seat, kWindowNs, this));
    seatChoice_->addItem(QString::fromStdString(seat->name()));
  }
  // With one seat the combo is hidden but still holds index 0, which current() reads.
  seatChoice_->setVisible(models_.size() > 1);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(name_);
  titles->addWidget(details_);
  auto* top = new QHBoxLayout;
  top->addWidget(seatChoice_);
  top->addLayout(titles, 1);
  top->addWidget(state_);
  auto* views = new QHBoxLayout;
  views->addWidget(picture_, 2);
  views->addWidget(timeline_, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(views, 1);

  connect(seatChoice_, &QComboBox::currentIndexChanged, this, &SeatWindow::ShowSeat);
  connect(&timer_, &QTimer::timeout, this, [this] { Sample(MonotonicNs()); });
  // Runs before the timer starts, so the first paint already has a model. With no seats, current()
  // is null and both views draw without one.
  ShowSeat(0);
  timer_.start(33);
}

void SeatWindow::SetSocket(const std::string& socket) {
  setWindowTitle(QString("Tremmox seat simulator - %1").arg(QString::fromStdString(socket)));
}

SeatViewModel* SeatWindow::current() const {
  const int i = seatChoice_->currentIndex();
  // Index -1 (an empty combo) and any index beyond models_ give null.
  return i >= 0 && static_cast<size_t>(i) < models_.size() ? models_[static_cast<size_t>(i)] : nullptr;
}

void SeatWindow::ShowSeat(int index) {
  // The index argument is not used: current() reads the same value from the combo.
  SeatViewModel* model = current();
  (void)index;
  picture_->SetModel(model);
  timeline_->SetModel(model);
  UpdateStatus();
}

void SeatWindow::Sample(int64_t now_ns) {
  // Every seat keeps its history, shown or not.
  for (SeatViewModel* m : models_) m->Poll(now_ns);
  // Repaints even when no model changed, since both views read their model during paint.
  picture_->update();
  timeline_->update();
  UpdateStatus();
}

void SeatWindow::UpdateStatus() {
  const SeatViewModel* m = current();
  if (m == nullptr) return;
  const SeatConfig& c = m->seat().config();
  // Vendor 0x1234, product 0xABCD and version 0x0102 give "USB 1234:ABCD   firmware 1.02".
  char ids[96];
  std::snprintf(ids, sizeof(ids), "USB %04X:%04X   firmware %X.%02X", c.vendor, c.product,
                c.version >> 8, c.version & 0xFF);
  // An empty plug id means the seat was never plugged in. Otherwise the label reads "plug" while
  // plugged and "last plug" afterwards.
  const QString plug = m->plug_id().empty()
                           ? QString("never plugged in")
                           : QString("%1 %2").arg(m->plugged() ? "plug" : "last plug",
                                                  QString::fromStdString(m->plug_id()));
  name_->setText(QString::fromStdString(c.name));
  // The first arg fills %1 and %2; the second fills %3 with the frame count.
  details_->setText(QString("%1   %2   %3 frames received")
                        .arg(plug, QString::fromLatin1(ids))
                        .arg(m->frames()));
  const QString state = m->plugged() ? "PLUGGED IN" : "UNPLUGGED";
  if (state_->text() == state) return;  // restyling 30 times a second is costly
  state_->setText(state);
  state_->setStyleSheet(m->plugged()
                            ? "QLabel { background: #2e7d32; color: white; font-weight: bold;"
                              " padding: 6px 10px; border-radius: 5px; }"
                            : "QLabel { background: #b71c1c; color: white; font-weight: bold;"
                              " padding: 6px 10px; border-radius: 5px; }");
}

}  // namespace tremmox::seatsim
