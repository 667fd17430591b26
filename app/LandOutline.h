#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstddef>
#include <vector>

namespace sondrix {

// The land as polygons in degrees (x longitude, y latitude) of a plain longitude-latitude plot,
// read from an outline that tools/make-land.sh writes. A ring is continuous across the 180th
// meridian, so its longitudes may run past ±180; the land repeats every 360 degrees.
class TLandOutline {
 public:
  // The outline in `data`, or an empty one if `data` is no outline or is cut short.
  static TLandOutline Read(const QByteArray& data);
  // The outlines built into the program (1:110m and 1:50m), each read once.
  static const TLandOutline& Coarse();
  static const TLandOutline& Fine();

  bool Empty() const { return Rings.empty(); }
  std::size_t RingCount() const { return Rings.size(); }
  std::size_t PointCount() const;
  // Whether a position (degrees, any longitude) is on land.
  bool Contains(const QPointF& position) const;
  // The land within `area` (degrees), mapped by `toWidget`, filled odd-even (lakes are holes).
  // Rings are cut to the area first, so no coordinate grows large however far one zooms in.
  QPainterPath Path(const QRectF& area, const QTransform& toWidget) const;

 private:
  struct TRing {
    QRectF Box;
    std::vector<QPointF> Points;
  };
  std::vector<TRing> Rings;
};

}  // namespace sondrix
