#include "CruiseMap.h"

#include "LandOutline.h"

#include <QLocale>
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

const QColor SeaColour(236, 243, 250);
const QColor LandColour(228, 222, 204);
const QColor CoastColour(170, 160, 135);
const QColor BeyondPoleColour(214, 218, 224);
// Degrees a pixel may stand for at most where the 1:50m outline is drawn; the 1:110m one above.
constexpr double FineLandBelow = 0.08;
// Degrees the arc from 180°W to 180°E may be longer than the stations' shortest arc and still be
// the one shown.
constexpr double UsualArcMargin = 10.0;

// A longitude brought into [-180, 180).
double Normalised(double longitude) {
  return longitude - 360.0 * std::floor((longitude + 180.0) / 360.0);
}

// The hemisphere after a label's degrees, in the user's language ("N", "с.ш.").
QString Hemisphere(char letter) {
  switch (letter) {
    case 'N':
      return TCruiseMap::tr("N", "north, after degrees of latitude");
    case 'S':
      return TCruiseMap::tr("S", "south, after degrees of latitude");
    case 'E':
      return TCruiseMap::tr("E", "east, after degrees of longitude");
    default:
      return TCruiseMap::tr("W", "west, after degrees of longitude");
  }
}

// "30°N", "12.5°W", "0°", "180°"; the number in the locale's form.
QString DegreeLabel(double value, int decimals, char positive, char negative) {
  const double magnitude = std::abs(value);
  QString text = QLocale().toString(magnitude, 'f', decimals) + QChar(0x00B0);
  const double half = 0.5 * std::pow(10.0, -decimals);
  if (magnitude >= half && !(negative == 'W' && magnitude > 180.0 - half))
    text += Hemisphere(value > 0 ? positive : negative);
  return text;
}

// A round step that gives a few lines over `span` degrees, and the decimals its labels need.
std::pair<double, int> GraticuleStep(double span) {
  constexpr std::array<double, 14> steps{0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                         0.2,   0.5,   1.0,   2.0,  5.0,  10.0, 30.0};
  for (const double step : steps) {
    // The first step that gives at most eight intervals wins: a span of 10 degrees passes over 1.0
    // (ten intervals) and takes 2.0 (five).
    if (span / step <= 8.0) {
      // Step 0.05 has -log10 of about 1.3 and so gets two decimals. The small subtraction keeps a
      // rounding error from lifting an exact power such as 0.1 to one decimal more.
      const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
      return {step, decimals};
    }
  }
  return {45.0, 0};
}

// Calls visit(a, b) for each segment of the track through `points` (widget coordinates), the
// short way round: one longer than half a turn of the globe (`turn` pixels) is drawn as the two
// pieces that leave across one edge of that turn and come in across the other.
template <typename Visit>
void ForEachSegment(const std::vector<QPointF>& points, double turn, Visit&& visit) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QPointF& a = points[i - 1];
    const QPointF& b = points[i];
    const double dx = b.x() - a.x();
    if (std::abs(dx) <= turn / 2) {
      visit(a, b);
      continue;
    }
    const QPointF across(dx > 0 ? turn : -turn, 0);
    visit(a, b - across);
    visit(a + across, b);
  }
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
  DegreeSeen.fill(false);
  ArcMiddle = 0;
  FollowAll = true;
  Area = Bounded(FittedArea({-180, -90, 360, 180}));
  update();
}

void TCruiseMap::AppendStations(const std::vector<QPointF>& positions) {
  for (const QPointF& p : positions) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    const double longitude = Normalised(p.x());
    const auto degree = std::clamp(static_cast<std::size_t>(longitude + 180.0), std::size_t{0},
                                   DegreeSeen.size() - 1);
    if (!DegreeSeen[degree]) {
      DegreeSeen[degree] = true;
      DegreeWest[degree] = DegreeEast[degree] = longitude;
    } else {
      DegreeWest[degree] = std::min(DegreeWest[degree], longitude);
      DegreeEast[degree] = std::max(DegreeEast[degree], longitude);
    }
    if (!HaveBounds) {
      Bounds = QRectF(p, QSizeF(0, 0));
      HaveBounds = true;
      continue;
    }
    Bounds.setTop(std::min(Bounds.top(), p.y()));
    Bounds.setBottom(std::max(Bounds.bottom(), p.y()));
  }
  FindArc();
  Positions.insert(Positions.end(), positions.begin(), positions.end());
  FindFarStations(false);
  if (FollowAll) FollowStations();
  update();
}

void TCruiseMap::FindArc() {
  if (!HaveBounds) return;
  // The largest gap between the longitudes seen, going east: from the east end of one degree
  // with stations to the west end of the next one (the same, once round, if it is the only one).
  double gap = -1, west = 0;
  std::size_t last = DegreeSeen.size();
  for (std::size_t d = DegreeSeen.size(); d-- > 0;) {
    if (DegreeSeen[d]) {
      last = d;
      break;
    }
  }
  if (last == DegreeSeen.size()) return;
  for (std::size_t d = 0; d < DegreeSeen.size(); ++d) {
    if (!DegreeSeen[d]) continue;
    double span = DegreeWest[d] - DegreeEast[last];
    if (span <= 0) span += 360.0;
    if (span > gap) {
      gap = span;
      west = DegreeWest[d];
    }
    last = d;
  }
  double width = std::max(0.0, 360.0 - gap);
  // Stations all round the globe are shown from 180°W to 180°E, as maps usually are, unless
  // the shortest arc is much the shorter.
  const std::size_t first = static_cast<std::size_t>(
      std::find(DegreeSeen.begin(), DegreeSeen.end(), true) - DegreeSeen.begin());
  const double usual = DegreeEast[last] - DegreeWest[first];
  if (usual <= width + UsualArcMargin) {
    west = DegreeWest[first];
    width = usual;
  }
  ArcMiddle = west + width / 2;
  Bounds.setLeft(west);
  Bounds.setRight(west + width);
}

double TCruiseMap::OnArc(double longitude) const {
  return ArcMiddle + Normalised(longitude - ArcMiddle);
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
    longitudes.push_back(OnArc(p.x()));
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
    const double longitude = OnArc(p.x());
    if (p.y() < south || p.y() > north || longitude < west || longitude > east) {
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
  // The area before as it lies nearest the new one, should the arc have moved across 180°.
  QRectF before = Area;
  ShowAll();
  before.translate(360.0 * std::round((Area.center().x() - before.center().x()) / 360.0), 0);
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
    Area = Bounded(FittedArea({-180, -90, 360, 180}));
  } else {
    QRectF wanted = Bounds;
    const double margin = std::max({wanted.width(), wanted.height(), MinimumSpan}) * 0.08;
    wanted.adjust(-margin, -margin, margin, margin);
    wanted.setTop(std::max(wanted.top(), -90.0));
    wanted.setBottom(std::min(wanted.bottom(), 90.0));
    if (wanted.width() > 360.0)
      wanted = {wanted.center().x() - 180.0, wanted.top(), 360.0, wanted.height()};
    Area = Bounded(FittedArea(wanted));
  }
  update();
}

QRectF TCruiseMap::Bounded(QRectF area) {
  if (area.height() >= 180.0) {
    area.moveCenter({area.center().x(), 0.0});
  } else if (area.top() < -90.0) {
    area.moveTop(-90.0);
  } else if (area.bottom() > 90.0) {
    area.moveBottom(90.0);
  }
  return area;
}

QRectF TCruiseMap::WholeGlobe() const {
  return Bounded(FittedArea({Area.center().x() - 180.0, -90, 360, 180}));
}

// Widens one direction of `wanted` around its centre until a degree of latitude and the matching
// distance in longitude take equally many pixels. In a square widget, 10 by 10 degrees centred on
// 60 degrees north becomes 20 by 10, as the cosine there is 0.5. The latitude is clamped to 80
// degrees because the cosine is a divisor and would approach zero at the poles.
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
  const double middle = Area.center().x();
  const double longitude = middle + Normalised(position.x() - middle);
  return {(longitude - Area.left()) / Area.width() * width(),
          (Area.bottom() - position.y()) / Area.height() * height()};
}

// The inverse of ToWidget; a widget without width or height counts as one pixel to avoid dividing
// by zero.
QPointF TCruiseMap::ToPosition(const QPointF& widgetPoint) const {
  return {Area.left() + widgetPoint.x() / std::max(width(), 1) * Area.width(),
          Area.bottom() - widgetPoint.y() / std::max(height(), 1) * Area.height()};
}

// Compares squared distances in pixels, so the reach of a click does not depend on the zoom. On a
// tie the later station wins, and a position that is not a number fails the comparison and is
// never returned.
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

std::vector<TCruiseMap::TGridLine> TCruiseMap::Meridians() const {
  const auto [step, decimals] = GraticuleStep(Area.width());
  std::vector<TGridLine> lines;
  for (double lon = std::ceil(Area.left() / step) * step; lon <= Area.right(); lon += step) {
    // Longitudes past the date line are written as the meridian they are.
    double shown = Normalised(lon);
    if (std::abs(shown) < step * 1e-6) shown = 0.0;
    if (std::abs(shown + 180.0) < step * 1e-6) shown = -180.0;
    lines.push_back({lon, DegreeLabel(shown, decimals, 'E', 'W')});
  }
  return lines;
}

std::vector<TCruiseMap::TGridLine> TCruiseMap::Parallels() const {
  const double south = std::max(Area.top(), -90.0);
  const double north = std::min(Area.bottom(), 90.0);
  const auto [step, decimals] = GraticuleStep(north - south);
  std::vector<TGridLine> lines;
  for (double lat = std::ceil(south / step) * step; lat <= north + step * 1e-9; lat += step) {
    const double shown = std::abs(lat) < step * 1e-6 ? 0.0 : lat;
    lines.push_back({std::min(lat, 90.0), DegreeLabel(shown, decimals, 'N', 'S')});
  }
  return lines;
}

void TCruiseMap::DrawGround(QPainter& painter) {
  painter.fillRect(rect(), SeaColour);
  const double north = ToWidget({0, 90}).y();
  const double south = ToWidget({0, -90}).y();
  if (north > 0) painter.fillRect(QRectF(0, 0, width(), north), BeyondPoleColour);
  if (south < height())
    painter.fillRect(QRectF(0, south, width(), height() - south), BeyondPoleColour);
  // The outline for the scale shown: the 1:110m one is as fine as its pixels when zoomed out.
  if (LandArea != Area || LandSize != size()) {
    const double perPixel = Area.height() / std::max(height(), 1);
    const TLandOutline& fine = TLandOutline::Fine();
    const TLandOutline& outline =
        perPixel < FineLandBelow && !fine.Empty() ? fine : TLandOutline::Coarse();
    const double sx = width() / Area.width();
    const double sy = height() / Area.height();
    const QTransform toWidget(sx, 0, 0, -sy, -Area.left() * sx, Area.bottom() * sy);
    QRectF globe = Area;
    globe.setTop(std::max(globe.top(), -90.0));
    globe.setBottom(std::min(globe.bottom(), 90.0));
    Land = outline.Path(globe, toWidget);
    LandArea = Area;
    LandSize = size();
  }
  painter.setPen(QPen(CoastColour, 0));
  painter.setBrush(LandColour);
  painter.drawPath(Land);
}

void TCruiseMap::DrawGraticule(QPainter& painter) const {
  const QColor lineColour(200, 210, 225);
  const QColor textColour(70, 80, 100);
  QFont font = painter.font();
  font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const double north = std::max(0.0, ToWidget({0, 90}).y());
  const double south = std::min<double>(height(), ToWidget({0, -90}).y());

  for (const TGridLine& line : Meridians()) {
    const double x = (line.Degrees - Area.left()) / Area.width() * width();
    painter.setPen(QPen(lineColour, 0));
    painter.drawLine(QPointF(x, north), QPointF(x, south));
    painter.setPen(textColour);
    // Not a label cut by the map's right edge ("3" of "38°E").
    if (x + 3 + metrics.horizontalAdvance(line.Label) > width() - 2) continue;
    painter.drawText(QPointF(x + 3, height() - 4), line.Label);
  }
  for (const TGridLine& line : Parallels()) {
    const double y = ToWidget({0, line.Degrees}).y();
    painter.setPen(QPen(lineColour, 0));
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
    painter.setPen(textColour);
    // Not where the longitudes are written along the bottom.
    if (y > height() - metrics.height() - 6 || y - 3 - metrics.ascent() < 0) continue;
    painter.drawText(QPointF(3, y - 3), line.Label);
  }
}

void TCruiseMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  DrawGround(painter);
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
    shift = QPointF((LayerArea.left() - Area.left()) / Area.width() * width(),
                    (Area.bottom() - LayerArea.bottom()) / Area.height() * height());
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
  const double turn = 360.0 / Area.width() * width();
  if (Positions.size() <= ManyStations) {
    QPainterPath track;
    ForEachSegment(points, turn, [&track](const QPointF& a, const QPointF& b) {
      if (track.elementCount() == 0 || track.currentPosition() != a) track.moveTo(a);
      track.lineTo(b);
    });
    QPainter painter(&Layer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(120, 140, 170, 160), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(track);
    painter.setPen(QPen(QColor(20, 70, 160), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
    return;
  }
  SetTrackPixels(points, ratio, turn);
  // Many stations are set as pixels straight into the layer, as their track is.
  auto* const pixels = reinterpret_cast<QRgb*>(Layer.bits());
  const qsizetype stride = Layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const int w = Layer.width();
  const int h = Layer.height();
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

void TCruiseMap::SetTrackPixels(const std::vector<QPointF>& points, qreal ratio, double turn) {
  // The raster engine hands every segment of a polyline to its thread pool, and 60 000
  // segments took 200 ms a paint, mostly waking threads (perf); set by hand, track and
  // stations take a few milliseconds.
  const int w = Layer.width();
  const int h = Layer.height();
  const QRgb trackColour = qPremultiply(qRgba(120, 140, 170, 110));
  // The pixels once: scanLine() checks for a shared image at every call.
  auto* const pixels = reinterpret_cast<QRgb*>(Layer.bits());
  const qsizetype stride = Layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  // Pixel steps of a segment, 0 for one that is not drawn: clipped to a margin around the
  // layer so that a far zoom costs nothing.
  const int longest = 4 * (w + h);
  const auto stepsOf = [&](const QPointF& a, const QPointF& b) {
    const double x0 = a.x() * ratio, y0 = a.y() * ratio;
    const double x1 = b.x() * ratio, y1 = b.y() * ratio;
    if (std::max(x0, x1) < 0 || std::max(y0, y1) < 0 || std::min(x0, x1) >= w ||
        std::min(y0, y1) >= h || std::abs(x1 - x0) + std::abs(y1 - y0) > longest) {
      return 0;
    }
    return 1 + std::max(std::abs(static_cast<int>(x1) - static_cast<int>(x0)),
                        std::abs(static_cast<int>(y1) - static_cast<int>(y0)));
  };
  std::vector<std::int64_t> counts(static_cast<std::size_t>(longest) + 2, 0);
  std::int64_t allSteps = 0;
  ForEachSegment(points, turn, [&](const QPointF& a, const QPointF& b) {
    const int steps = stepsOf(a, b);
    ++counts[static_cast<std::size_t>(steps)];
    allSteps += steps;
  });
  // A track that would cover the layer many times over is a scribble, and took half a second
  // for a million stations spread over the globe: only its shortest segments are drawn, as
  // many as cover the layer TrackCover times, the share of the stations drawn now.
  int cutoff = longest + 1;
  const double budget = TrackCover * static_cast<double>(w) * static_cast<double>(h) *
                        static_cast<double>(points.size()) / static_cast<double>(Positions.size());
  if (static_cast<double>(allSteps) > budget) {
    double taken = 0;
    for (cutoff = 1; cutoff <= longest; ++cutoff) {
      taken += static_cast<double>(cutoff) *
               static_cast<double>(counts[static_cast<std::size_t>(cutoff)]);
      if (taken > budget) break;
    }
  }
  ForEachSegment(points, turn, [&](const QPointF& a, const QPointF& b) {
    const int steps = stepsOf(a, b);
    if (steps == 0 || steps >= cutoff) return;
    // Bresenham's line.
    int ax = static_cast<int>(a.x() * ratio), ay = static_cast<int>(a.y() * ratio);
    const int bx = static_cast<int>(b.x() * ratio), by = static_cast<int>(b.y() * ratio);
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      if (ax >= 0 && ay >= 0 && ax < w && ay < h) pixels[ay * stride + ax] = trackColour;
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
  });
}

void TCruiseMap::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0.0) return;
  const double factor = std::pow(0.8, steps);
  const QPointF pointer = ToPosition(event->position());
  const double spanX = std::max(Area.width() * factor, MinimumSpan);
  const double spanY = std::max(Area.height() * factor, MinimumSpan);
  // The point under the pointer stays there; out no further than the whole globe.
  const QRectF globe = WholeGlobe();
  if (spanX >= globe.width() || spanY >= globe.height()) {
    Area = globe;
  } else {
    const double fx = (pointer.x() - Area.left()) / Area.width();
    const double fy = (pointer.y() - Area.top()) / Area.height();
    Area = Bounded(QRectF(pointer.x() - fx * spanX, pointer.y() - fy * spanY, spanX, spanY));
  }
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
  Area = Bounded(DragArea.translated(-moved.x() / std::max(width(), 1) * DragArea.width(),
                                     moved.y() / std::max(height(), 1) * DragArea.height()));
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

// The first click of the pair has already gone through press and release and may have chosen a
// station. Dragging is not set here, so the release that follows goes to the base class and
// chooses nothing.
void TCruiseMap::mouseDoubleClickEvent(QMouseEvent*) {
  ShowAll();
}

void TCruiseMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FollowAll) {
    ShowAll();
  } else {
    Area = Bounded(FittedArea(Area));
  }
}

}  // namespace sondrix
