#include "CruiseMap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sondrix {

namespace {

constexpr double MinimumSpan = 0.01;  // degrees: a single station still shows a small area
constexpr std::size_t ManyStations = 4000;
// How many times over the track of many stations may cover the layer.
constexpr double TrackCover = 6.0;
// While the view follows a fill, how much smaller than the area shown the stations' area may be
// before the view is fitted to them again.
constexpr double KeptAreaShare = 0.85;

// Tukey's far-out fences: beyond three interquartile ranges from the middle half of the stations.
constexpr double FarFence = 3.0;
const QColor FarColour(240, 120, 0);
// Degrees the middle half spans at least: stations repeated at one spot make no fence of nothing.
constexpr double MinimumQuartileSpan = 0.5;
// Up to this many far stations stand out as mistakes; more are the cruise's own spread.
constexpr std::size_t MostFarStations = 20;
// Below this many the far stations are sought at every batch; above, as the list grows.
constexpr std::size_t AlwaysSeekFarBelow = 50000;
constexpr std::size_t QuartileSample = 65536;

// The lower and upper quartile of `values` (reordered).
std::pair<double, double> Quartiles(std::vector<double>& values) {
  const auto at = [&values](double share) {
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[static_cast<std::size_t>(k)];
  };
  const double lower = at(0.25);
  return {lower, at(0.75)};
}

// "30°N", "12.5°W", "0°".
QString DegreeLabel(double value, int decimals, char positive, char negative) {
  const double magnitude = std::abs(value);
  QString text = QString::number(magnitude, 'f', decimals) + QChar(0x00B0);
  if (magnitude >= 0.5 * std::pow(10.0, -decimals))
    text += QLatin1Char(value > 0 ? positive : negative);
  return text;
}

// A round step that gives a few lines over `span` degrees, and the decimals its labels need.
std::pair<double, int> GraticuleStep(double span) {
  constexpr std::array<double, 14> steps{0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                         0.2,   0.5,   1.0,   2.0,  5.0,  10.0, 30.0};
  for (const double step : steps) {
    if (span / step <= 8.0) {
      const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
      return {step, decimals};
    }
  }
  return {45.0, 0};
}

}  // namespace

TCruiseMap::TCruiseMap(QWidget* parent) : QWidget(parent) {
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(tr("Station map"));
  setToolTip(tr("Wheel: zoom, drag: pan, click: choose a station, double-click: all"));
}

void TCruiseMap::Clear() {
  Positions.clear();
  SelectedStations.clear();
  Far.clear();
  FarCheckedAt = 0;
  Bounds = {};
  HaveBounds = false;
  FollowAll = true;
  Area = FittedArea({-180, -90, 360, 180});
  update();
}

void TCruiseMap::AppendStations(const std::vector<QPointF>& positions) {
  for (const QPointF& p : positions) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    if (!HaveBounds) {
      Bounds = QRectF(p, QSizeF(0, 0));
      HaveBounds = true;
      continue;
    }
    // By hand: united() ignores rectangles of no size.
    Bounds.setLeft(std::min(Bounds.left(), p.x()));
    Bounds.setRight(std::max(Bounds.right(), p.x()));
    Bounds.setTop(std::min(Bounds.top(), p.y()));
    Bounds.setBottom(std::max(Bounds.bottom(), p.y()));
  }
  Positions.insert(Positions.end(), positions.begin(), positions.end());
  FindFarStations(false);
  if (FollowAll) FollowStations();
  update();
}

void TCruiseMap::FindFarStations(bool always) {
  if (!always && Positions.size() >= AlwaysSeekFarBelow &&
      Positions.size() < FarCheckedAt + FarCheckedAt / 4) {
    return;
  }
  FarCheckedAt = Positions.size();
  Far.clear();
  if (Positions.size() < 8) return;
  // The quartiles of an even sample of a large list: the fences lie three quartile spans out,
  // so a sample's error in them is of no account, and a million stations cost no 20 ms a batch.
  const std::size_t stride = std::max<std::size_t>(1, Positions.size() / QuartileSample);
  std::vector<double> latitudes, longitudes;
  latitudes.reserve(Positions.size() / stride + 1);
  longitudes.reserve(Positions.size() / stride + 1);
  for (std::size_t i = 0; i < Positions.size(); i += stride) {
    const QPointF& p = Positions[i];
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    longitudes.push_back(p.x());
    latitudes.push_back(p.y());
  }
  if (latitudes.size() < 8) return;
  const auto fences = [](std::vector<double>& values) {
    const auto [lower, upper] = Quartiles(values);
    const double span = std::max(upper - lower, MinimumQuartileSpan);
    return std::pair{lower - FarFence * span, upper + FarFence * span};
  };
  const auto [south, north] = fences(latitudes);
  const auto [west, east] = fences(longitudes);
  for (std::size_t i = 0; i < Positions.size(); ++i) {
    const QPointF& p = Positions[i];
    if (p.y() < south || p.y() > north || p.x() < west || p.x() > east) {
      if (Far.size() == MostFarStations) {
        Far.clear();
        return;
      }
      Far.push_back(i);
    }
  }
}

void TCruiseMap::FollowStations() {
  // An area that still holds every station, and is not much larger than they need, is kept: a
  // new extreme a hair further out each batch made every paint of a fill draw all stations
  // again (a million stations, 65 ms a paint) instead of the new ones over the layer.
  const QRectF before = Area;
  ShowAll();
  if (before.contains(Area) && Area.width() >= KeptAreaShare * before.width() &&
      Area.height() >= KeptAreaShare * before.height()) {
    Area = before;
  }
}

void TCruiseMap::SetSelected(const std::vector<std::size_t>& stations) {
  SelectedStations = stations;
  update();
}

void TCruiseMap::ShowAll() {
  FollowAll = true;
  if (!HaveBounds) {
    Area = FittedArea({-180, -90, 360, 180});
  } else {
    QRectF wanted = Bounds;
    const double margin = std::max({wanted.width(), wanted.height(), MinimumSpan}) * 0.08;
    wanted.adjust(-margin, -margin, margin, margin);
    Area = FittedArea(wanted);
  }
  update();
}

double TCruiseMap::LongitudeScale() const {
  const double middle = std::clamp(Area.center().y(), -80.0, 80.0);
  return std::cos(middle * std::numbers::pi / 180.0);
}

QRectF TCruiseMap::FittedArea(const QRectF& wanted) const {
  QRectF area = wanted;
  if (area.width() < MinimumSpan) area.adjust(-MinimumSpan / 2, 0, MinimumSpan / 2, 0);
  if (area.height() < MinimumSpan) area.adjust(0, -MinimumSpan / 2, 0, MinimumSpan / 2);
  const double w = std::max(width(), 1);
  const double h = std::max(height(), 1);
  const double scale =
      std::cos(std::clamp(area.center().y(), -80.0, 80.0) * std::numbers::pi / 180.0);
  // Degrees a pixel stands for, the larger of the two directions, so all of `wanted` shows.
  const double perPixel = std::max(area.width() * scale / w, area.height() / h);
  const QPointF centre = area.center();
  const double spanX = perPixel * w / scale;
  const double spanY = perPixel * h;
  return {centre.x() - spanX / 2, centre.y() - spanY / 2, spanX, spanY};
}

QPointF TCruiseMap::ToWidget(const QPointF& position) const {
  return {(position.x() - Area.left()) / Area.width() * width(),
          (Area.bottom() - position.y()) / Area.height() * height()};
}

QPointF TCruiseMap::ToPosition(const QPointF& widgetPoint) const {
  return {Area.left() + widgetPoint.x() / std::max(width(), 1) * Area.width(),
          Area.bottom() - widgetPoint.y() / std::max(height(), 1) * Area.height()};
}

long long TCruiseMap::StationAt(const QPointF& widgetPoint, double radius) const {
  long long best = -1;
  double bestDistance = radius * radius;
  for (std::size_t i = 0; i < Positions.size(); ++i) {
    const QPointF d = ToWidget(Positions[i]) - widgetPoint;
    const double distance = d.x() * d.x() + d.y() * d.y();
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = static_cast<long long>(i);
    }
  }
  return best;
}

void TCruiseMap::DrawGraticule(QPainter& painter) const {
  const auto [stepX, decimalsX] = GraticuleStep(Area.width());
  const auto [stepY, decimalsY] = GraticuleStep(Area.height());
  const QColor lineColour(200, 210, 225);
  const QColor textColour(70, 80, 100);
  QFont font = painter.font();
  font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
  painter.setFont(font);
  const QFontMetrics metrics(font);

  for (double lon = std::ceil(Area.left() / stepX) * stepX; lon <= Area.right(); lon += stepX) {
    const double x = ToWidget({lon, 0}).x();
    painter.setPen(QPen(lineColour, 0));
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    painter.setPen(textColour);
    // Longitudes past the date line are written as the meridian they are.
    double shown = std::fmod(lon + 540.0, 360.0) - 180.0;
    if (std::abs(shown) < stepX * 1e-6) shown = 0.0;
    const QString label = DegreeLabel(shown, decimalsX, 'E', 'W');
    // Not a label cut by the map's right edge ("3" of "38°E").
    if (x + 3 + metrics.horizontalAdvance(label) > width() - 2) continue;
    painter.drawText(QPointF(x + 3, height() - 4), label);
  }
  for (double lat = std::ceil(Area.top() / stepY) * stepY; lat <= Area.bottom(); lat += stepY) {
    const double y = ToWidget({0, lat}).y();
    painter.setPen(QPen(lineColour, 0));
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
    painter.setPen(textColour);
    // Not where the longitudes are written along the bottom.
    if (y > height() - metrics.height() - 6 || y - 3 - metrics.ascent() < 0) continue;
    const double shown = std::abs(lat) < stepY * 1e-6 ? 0.0 : lat;
    painter.drawText(QPointF(3, y - 3), DegreeLabel(shown, decimalsY, 'N', 'S'));
  }
}

void TCruiseMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(236, 243, 250));
  painter.setRenderHint(QPainter::Antialiasing, true);
  DrawGraticule(painter);
  if (Positions.empty()) {
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(rect(), Qt::AlignCenter, tr("No stations"));
    return;
  }

  // The track in file order, then the stations over it, from a layer drawn again only when the
  // stations or the area change: a selection costs a few circles.
  const qreal ratio = devicePixelRatioF();
  const QSize layerSize = (QSizeF(size()) * ratio).toSize();
  // While many stations are dragged about, the layer is moved as it is and drawn again once the
  // button is let go: a million stations took 65 ms a paint, too slow to follow the pointer.
  QPointF shift;
  const bool moved = Dragged && Positions.size() > ManyStations && Layer.size() == layerSize &&
                     LayerStations == Positions.size() && LayerArea.size() == Area.size();
  if (moved) {
    shift = ToWidget(QPointF(LayerArea.left(), LayerArea.bottom()));
  } else if (Layer.size() != layerSize || LayerArea != Area || LayerStations != Positions.size()) {
    // Stations added to an unchanged area are drawn over the layer as it is: a fill then costs
    // each station once, however often the map is painted meanwhile.
    const bool added = Layer.size() == layerSize && LayerArea == Area &&
                       LayerStations > ManyStations && LayerStations < Positions.size();
    DrawStationLayer(layerSize, ratio, added ? LayerStations - 1 : 0);
  }
  painter.drawImage(QRectF(shift, QSizeF(size())), Layer);
  // The first station, where the track begins.
  painter.setPen(QPen(QColor(0, 130, 60), 2.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(ToWidget(Positions.front()) - QPointF(4, 4), QSizeF(8, 8)));

  // Far stations ringed, so that a lone dot at the end of a long stroke cannot be missed.
  FarLegend = {};
  if (!Far.empty()) {
    painter.setBrush(Qt::NoBrush);
    for (const std::size_t i : Far) {
      const QPointF at = ToWidget(Positions[i]);
      painter.setPen(QPen(QColor(255, 255, 255, 220), 5.0));
      painter.drawEllipse(at, 9.0, 9.0);
      painter.setPen(QPen(FarColour, 2.5));
      painter.drawEllipse(at, 9.0, 9.0);
    }
    const QString legend =
        tr("%n stations far from the others", nullptr, static_cast<int>(Far.size()));
    const QFontMetrics metrics(painter.font());
    const QRectF box(width() - metrics.horizontalAdvance(legend) - 36, 6,
                     metrics.horizontalAdvance(legend) + 30, metrics.height() + 8);
    painter.setPen(QPen(QColor(120, 120, 120), 1.0));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    FarLegend = box;
    painter.setPen(QPen(FarColour, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(box.left() + 12, box.center().y()), 5.0, 5.0);
    painter.setPen(QColor(60, 40, 0));
    painter.drawText(box.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, legend);
  }

  painter.setPen(QPen(QColor(210, 30, 30), 2.0));
  painter.setBrush(QColor(255, 80, 60, 120));
  for (const std::size_t i : SelectedStations) {
    if (i < Positions.size()) painter.drawEllipse(ToWidget(Positions[i]), 6.0, 6.0);
  }
  painter.setPen(QColor(60, 60, 60));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0, 0, width() - 1, height() - 1));
}

void TCruiseMap::DrawStationLayer(const QSize& layerSize, qreal ratio, std::size_t from) {
  if (from == 0) {
    Layer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
    Layer.setDevicePixelRatio(ratio);
    Layer.fill(Qt::transparent);
  }
  LayerArea = Area;
  LayerStations = Positions.size();
  std::vector<QPointF> points;
  points.reserve(Positions.size() - from);
  for (std::size_t i = from; i < Positions.size(); ++i)
    points.push_back(ToWidget(Positions[i]));
  if (Positions.size() <= ManyStations) {
    QPainter painter(&Layer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(120, 140, 170, 160), 1.0));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    painter.setPen(QPen(QColor(20, 70, 160), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
    return;
  }
  // Many stations are set as pixels straight into the layer: the raster engine hands every
  // segment of a polyline to its thread pool, and 60 000 segments took 200 ms a paint, mostly
  // waking threads (perf); set by hand, track and stations take a few milliseconds.
  const int w = Layer.width();
  const int h = Layer.height();
  const QRgb trackColour = qPremultiply(qRgba(120, 140, 170, 110));
  // The pixels once: scanLine() checks for a shared image at every call.
  auto* const pixels = reinterpret_cast<QRgb*>(Layer.bits());
  const qsizetype stride = Layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const auto plot = [&](int x, int y, QRgb colour) {
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[y * stride + x] = colour;
  };
  // Pixel steps of each segment, 0 for one that is not drawn: clipped to a margin around the
  // layer so that a far zoom costs nothing.
  std::vector<int> steps(points.size(), 0);
  std::int64_t allSteps = 0;
  const int longest = 4 * (w + h);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double x0 = points[i - 1].x() * ratio, y0 = points[i - 1].y() * ratio;
    const double x1 = points[i].x() * ratio, y1 = points[i].y() * ratio;
    if (std::max(x0, x1) < 0 || std::max(y0, y1) < 0 || std::min(x0, x1) >= w ||
        std::min(y0, y1) >= h || std::abs(x1 - x0) + std::abs(y1 - y0) > longest) {
      continue;
    }
    steps[i] = 1 + std::max(std::abs(static_cast<int>(x1) - static_cast<int>(x0)),
                            std::abs(static_cast<int>(y1) - static_cast<int>(y0)));
    allSteps += steps[i];
  }
  // A track that would cover the layer many times over is a scribble, and took half a second
  // for a million stations spread over the globe: only its shortest segments are drawn, as
  // many as cover the layer TrackCover times, the share of the stations drawn now.
  int cutoff = longest + 1;
  const double budget = TrackCover * static_cast<double>(w) * static_cast<double>(h) *
                        static_cast<double>(points.size()) / static_cast<double>(Positions.size());
  if (static_cast<double>(allSteps) > budget) {
    std::vector<std::int64_t> counts(static_cast<std::size_t>(longest) + 2, 0);
    for (const int step : steps)
      ++counts[static_cast<std::size_t>(step)];
    double taken = 0;
    for (cutoff = 1; cutoff <= longest; ++cutoff) {
      taken += static_cast<double>(cutoff) *
               static_cast<double>(counts[static_cast<std::size_t>(cutoff)]);
      if (taken > budget) break;
    }
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (steps[i] == 0 || steps[i] >= cutoff) continue;
    // Bresenham's line.
    const double x0 = points[i - 1].x() * ratio, y0 = points[i - 1].y() * ratio;
    const double x1 = points[i].x() * ratio, y1 = points[i].y() * ratio;
    int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
    const int bx = static_cast<int>(x1), by = static_cast<int>(y1);
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      plot(ax, ay, trackColour);
      if (ax == bx && ay == by) break;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        ax += sx;
      }
      if (twice <= dx) {
        error += dx;
        ay += sy;
      }
    }
  }
  const QRgb dot = qPremultiply(qRgb(20, 70, 160));
  const int half = std::max(1, static_cast<int>(std::lround(ratio)));
  for (const QPointF& p : points) {
    const int cx = static_cast<int>(p.x() * ratio);
    const int cy = static_cast<int>(p.y() * ratio);
    if (cx < -half || cy < -half || cx >= w + half || cy >= h + half) continue;
    for (int y = std::max(cy - half, 0); y <= std::min(cy + half, h - 1); ++y) {
      for (int x = std::max(cx - half, 0); x <= std::min(cx + half, w - 1); ++x)
        pixels[y * stride + x] = dot;
    }
  }
}

void TCruiseMap::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0.0) return;
  const double factor = std::pow(0.8, steps);
  const QPointF pointer = ToPosition(event->position());
  const double spanX = std::clamp(Area.width() * factor, MinimumSpan, 720.0);
  const double spanY = std::clamp(Area.height() * factor, MinimumSpan, 360.0);
  // The point under the pointer stays there.
  const double fx = (pointer.x() - Area.left()) / Area.width();
  const double fy = (pointer.y() - Area.top()) / Area.height();
  Area = QRectF(pointer.x() - fx * spanX, pointer.y() - fy * spanY, spanX, spanY);
  FollowAll = false;
  update();
  event->accept();
}

void TCruiseMap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Dragging = true;
  Dragged = false;
  DragStart = event->position();
  DragArea = Area;
}

void TCruiseMap::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging) return;
  const QPointF moved = event->position() - DragStart;
  if (!Dragged && moved.manhattanLength() < 4) return;
  Dragged = true;
  FollowAll = false;
  Area = DragArea.translated(-moved.x() / std::max(width(), 1) * DragArea.width(),
                             moved.y() / std::max(height(), 1) * DragArea.height());
  update();
}

void TCruiseMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Dragging) return QWidget::mouseReleaseEvent(event);
  Dragging = false;
  if (Dragged) {
    // The layer, moved during the drag, is drawn for the area it ended in.
    Dragged = false;
    update();
    return;
  }
  // The legend of the far stations chooses them.
  if (FarLegend.contains(event->position())) {
    emit FarStationsClicked();
    return;
  }
  if (const long long station = StationAt(event->position()); station >= 0)
    emit StationClicked(static_cast<std::size_t>(station));
}

void TCruiseMap::mouseDoubleClickEvent(QMouseEvent*) {
  ShowAll();
}

void TCruiseMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FollowAll) {
    ShowAll();
  } else {
    Area = FittedArea(Area);
  }
}

}  // namespace sondrix
