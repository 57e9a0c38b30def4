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
      status_(new QLabel(this)),
      picture_(new SeatPicture(this)),
      timeline_(new TimelineView(this)) {
  setObjectName("seatWindow");
  setWindowTitle("Tremmox seat simulator");
  seatChoice_->setObjectName("seatChoice");
  status_->setObjectName("status");
  for (const auto& seat : sim.seats()) {
    models_.push_back(new SeatViewModel(*seat, kWindowNs, this));
    seatChoice_->addItem(QString::fromStdString(seat->name()));
  }
  seatChoice_->setVisible(models_.size() > 1);

  auto* top = new QHBoxLayout;
  top->addWidget(seatChoice_);
  top->addWidget(status_, 1);
  auto* views = new QHBoxLayout;
  views->addWidget(picture_, 2);
  views->addWidget(timeline_, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(views, 1);

  connect(seatChoice_, &QComboBox::currentIndexChanged, this, &SeatWindow::ShowSeat);
  connect(&timer_, &QTimer::timeout, this, [this] { Sample(MonotonicNs()); });
  ShowSeat(0);
  timer_.start(33);
}

SeatViewModel* SeatWindow::current() const {
  const int i = seatChoice_->currentIndex();
  return i >= 0 && static_cast<size_t>(i) < models_.size() ? models_[static_cast<size_t>(i)] : nullptr;
}

void SeatWindow::ShowSeat(int index) {
  SeatViewModel* model = current();
  (void)index;
  picture_->SetModel(model);
  timeline_->SetModel(model);
  UpdateStatus();
}

void SeatWindow::Sample(int64_t now_ns) {
  // Every seat keeps its history, shown or not.
  for (SeatViewModel* m : models_) m->Poll(now_ns);
  picture_->update();
  timeline_->update();
  UpdateStatus();
}

void SeatWindow::UpdateStatus() {
  const SeatViewModel* m = current();
  if (m == nullptr) return;
  const SeatConfig& c = m->seat().config();
  char ids[64];
  std::snprintf(ids, sizeof(ids), "%04X:%04X  firmware %02X.%02X", c.vendor, c.product,
                c.version >> 8, c.version & 0xFF);
  status_->setText(QString("%1  %2  %3  frames %4")
                       .arg(QString::fromStdString(c.name), QString::fromLatin1(ids),
                            m->plugged() ? "plugged in" : "not plugged in")
                       .arg(m->frames()));
}

}  // namespace tremmox::seatsim
