#include "LandOutline.h"

#include <QFile>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The outlines are compiled into a static library; this pulls them into every program using it.
static void InitLand() {
  Q_INIT_RESOURCE(land);
}

namespace sondrix {

namespace {

constexpr char Magic[] = "SXLAND1\n";
constexpr std::size_t MagicSize = sizeof(Magic) - 1;
constexpr double Unit = 180.0;  // steps of the stored coordinates to a degree
// Unwrapped rings stay within two turns of the globe.
constexpr std::int64_t LongestLongitude = static_cast<std::int64_t>(720 * Unit);
constexpr std::int64_t LongestLatitude = static_cast<std::int64_t>(90 * Unit);

class TReader {
 public:
  explicit TReader(const QByteArray& data)
      : At(reinterpret_cast<const unsigned char*>(data.constData())), End(At + data.size()) {}

  std::size_t Left() const { return static_cast<std::size_t>(End - At); }
  bool Bytes(const char* expected, std::size_t size) {
    if (Left() < size || std::memcmp(At, expected, size) != 0) return false;
    At += size;
    return true;
  }
  bool Count(std::uint32_t& value) {
    if (Left() < 4) return false;
    value = static_cast<std::uint32_t>(At[0]) | static_cast<std::uint32_t>(At[1]) << 8 |
            static_cast<std::uint32_t>(At[2]) << 16 | static_cast<std::uint32_t>(At[3]) << 24;
    At += 4;
    return true;
  }
  // A zigzag varint of at most 32 bits.
  bool Signed(std::int64_t& value) {
    std::uint64_t zigzag = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (At == End) return false;
      const unsigned char byte = *At++;
      zigzag |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        value = static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
        return true;
      }
    }
    return false;
  }

 private:
  const unsigned char* At;
  const unsigned char* End;
};

// Even-odd: whether a horizontal ray from `p` crosses the ring an odd number of times.
bool InsideRing(const std::vector<QPointF>& ring, const QPointF& p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const QPointF& a = ring[i];
    const QPointF& b = ring[j];
    if ((a.y() > p.y()) != (b.y() > p.y()) &&
        p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x()) {
      inside = !inside;
    }
  }
  return inside;
}

// The ring cut to a rectangle (Sutherland and Hodgman): edges along the rectangle's sides may
// double back on themselves, which adds no area to the fill.
std::vector<QPointF> Clipped(std::vector<QPointF> ring, const QRectF& clip) {
  std::vector<QPointF> out;
  const auto cut = [&](auto inside, auto cross) {
    out.clear();
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const QPointF& from = ring[i == 0 ? ring.size() - 1 : i - 1];
      const QPointF& to = ring[i];
      if (inside(to)) {
        if (!inside(from)) out.push_back(cross(from, to));
        out.push_back(to);
      } else if (inside(from)) {
        out.push_back(cross(from, to));
      }
    }
    ring.swap(out);
  };
  const auto atX = [](double x) {
    return [x](const QPointF& a, const QPointF& b) {
      return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
    };
  };
  const auto atY = [](double y) {
    return [y](const QPointF& a, const QPointF& b) {
      return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
    };
  };
  cut([&](const QPointF& p) { return p.x() >= clip.left(); }, atX(clip.left()));
  cut([&](const QPointF& p) { return p.x() <= clip.right(); }, atX(clip.right()));
  cut([&](const QPointF& p) { return p.y() >= clip.top(); }, atY(clip.top()));
  cut([&](const QPointF& p) { return p.y() <= clip.bottom(); }, atY(clip.bottom()));
  return ring;
}

TLandOutline Builtin(const QString& resource) {
  InitLand();
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return TLandOutline::Read(file.readAll());
}

}  // namespace

TLandOutline TLandOutline::Read(const QByteArray& data) {
  TReader reader(data);
  std::uint32_t rings = 0;
  if (!reader.Bytes(Magic, MagicSize) || !reader.Count(rings)) return {};
  TLandOutline outline;
  // Every ring takes at least its count and three points of two bytes: no count can reserve
  // more than the data holds.
  if (rings > reader.Left() / 10) return {};
  outline.Rings.reserve(rings);
  for (std::uint32_t r = 0; r < rings; ++r) {
    std::uint32_t points = 0;
    if (!reader.Count(points) || points < 3 || points > reader.Left() / 2) return {};
    TRing ring;
    ring.Points.reserve(points);
    std::int64_t x = 0, y = 0;
    for (std::uint32_t p = 0; p < points; ++p) {
      std::int64_t dx = 0, dy = 0;
      if (!reader.Signed(dx) || !reader.Signed(dy)) return {};
      x += dx;
      y += dy;
      if (std::abs(x) > LongestLongitude || std::abs(y) > LongestLatitude) return {};
      ring.Points.emplace_back(static_cast<double>(x) / Unit, static_cast<double>(y) / Unit);
    }
    const auto [left, right] =
        std::minmax_element(ring.Points.begin(), ring.Points.end(),
                            [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const auto [bottom, top] =
        std::minmax_element(ring.Points.begin(), ring.Points.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    ring.Box = QRectF(QPointF(left->x(), bottom->y()), QPointF(right->x(), top->y()));
    outline.Rings.push_back(std::move(ring));
  }
  if (reader.Left() != 0) return {};
  return outline;
}

const TLandOutline& TLandOutline::Coarse() {
  static const TLandOutline outline = Builtin(QStringLiteral(":/land/110m.bin"));
  return outline;
}

const TLandOutline& TLandOutline::Fine() {
  static const TLandOutline outline = Builtin(QStringLiteral(":/land/50m.bin"));
  return outline;
}

std::size_t TLandOutline::PointCount() const {
  std::size_t count = 0;
  for (const TRing& ring : Rings)
    count += ring.Points.size();
  return count;
}

bool TLandOutline::Contains(const QPointF& position) const {
  bool inside = false;
  for (const TRing& ring : Rings) {
    // The copies of the ring, 360 degrees apart, whose box holds the position.
    const double first = std::ceil((ring.Box.left() - position.x()) / 360.0);
    const double last = std::floor((ring.Box.right() - position.x()) / 360.0);
    if (position.y() < ring.Box.top() || position.y() > ring.Box.bottom()) continue;
    for (double k = first; k <= last; ++k) {
      if (InsideRing(ring.Points, position + QPointF(k * 360.0, 0))) inside = !inside;
    }
  }
  return inside;
}

QPainterPath TLandOutline::Path(const QRectF& area, const QTransform& toWidget) const {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  // A margin keeps the clipped rings' edges along the rectangle out of sight.
  const QRectF clip = area.adjusted(-area.width() * 0.02, -area.height() * 0.02,
                                    area.width() * 0.02, area.height() * 0.02);
  std::vector<QPointF> shifted;
  for (const TRing& ring : Rings) {
    if (ring.Box.bottom() < clip.top() || ring.Box.top() > clip.bottom()) continue;
    const double first = std::ceil((clip.left() - ring.Box.right()) / 360.0);
    const double last = std::floor((clip.right() - ring.Box.left()) / 360.0);
    for (double k = first; k <= last; ++k) {
      const QPointF offset(k * 360.0, 0);
      shifted.clear();
      for (const QPointF& p : ring.Points)
        shifted.push_back(p + offset);
      if (!clip.contains(ring.Box.translated(offset))) shifted = Clipped(shifted, clip);
      if (shifted.size() < 3) continue;
      QPolygonF polygon;
      polygon.reserve(static_cast<qsizetype>(shifted.size()));
      for (const QPointF& p : shifted)
        polygon.append(toWidget.map(p));
      path.addPolygon(polygon);
      path.closeSubpath();
    }
  }
  return path;
}

}  // namespace sondrix
