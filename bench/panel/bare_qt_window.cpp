// The baseline of the panel's benchmark: a Qt Widgets window of the panel's
// size and style with nothing in it.
#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.setFixedSize(436, 360);
  window.show();
  return QApplication::exec();
}
