#include "tools/tmxplay/png_export.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <memory>

#include "platform/desktop/runtime_dir.h"

namespace tremmox::tmxplay {

bool WritePng(const std::string& svg, const std::string& path, std::string* error) {
  // Fonts need a QGuiApplication. One made here lives for this call only:
  // Qt must not be torn down by the static destructors at exit.
  std::unique_ptr<QGuiApplication> app;
  if (QGuiApplication::instance() == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    std::string ignored;
    platform::EnsureRuntimeDir(&ignored);  // without one Qt only warns
    static int argc = 1;
    static char name[] = "tmxplay";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) {
    *error = "the plot could not be rendered";
    return false;
  }
  QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    *error = "saving the image failed";
    return false;
  }
  return true;
}

}  // namespace tremmox::tmxplay
