#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <vector>

namespace sondrix {

// Station positions on a plain longitude-latitude plot over the land: a graticule with degree
// labels, the cruise track in file order, the selected stations drawn over it. Longitudes wrap:
// the view is centred on the shortest arc of longitude that holds every station, so a cruise
// across the 180th meridian is one group, and the track takes the short way round. The wheel
// zooms about the pointer, a drag pans, a click picks the nearest station.
class TCruiseMap : public QWidget {
  Q_OBJECT

 public:
  explicit TCruiseMap(QWidget* parent = nullptr);

  // Positions in file order: x longitude, y latitude, degrees.
  void Clear();
  void AppendStations(const std::vector<QPointF>& positions);
  void SetSelected(const std::vector<std::size_t>& stations);
  // The view back to all stations.
  void ShowAll();

  std::size_t StationCount() const { return Positions.size(); }
  // Stations far from all the others (a hemisphere letter or a sign wrong), in file order: they
  // are ringed in orange. None when many are far, which is then the cruise's own spread.
  const std::vector<std::size_t>& FarStations() const { return Far; }
  // Seeks the far stations among all; while stations arrive, a large list is searched only once
  // it has grown by a quarter since, so the end of a load calls this.
  void FindFarStations(bool always = true);
  const std::vector<std::size_t>& Selected() const { return SelectedStations; }
  // The area shown, in degrees (x longitude, y latitude, y growing north). Its longitudes run on
  // past ±180 where the view spans the meridian; its latitudes pass ±90 only where the whole
  // globe is shown and the widget is taller than it, above and below which nothing is drawn.
  QRectF ShownArea() const { return Area; }
  // Where a position is drawn, in widget coordinates: at the longitude, of those 360 degrees
  // apart, nearest the middle of the view.
  QPointF ToWidget(const QPointF& position) const;
  QPointF ToPosition(const QPointF& widgetPoint) const;
  // The station drawn nearest to a widget point within `radius` pixels, or -1.
  long long StationAt(const QPointF& widgetPoint, double radius = 8.0) const;

  // The graticule's lines in the area shown, west to east and south to north, with their labels
  // ("170°E", "180°", "170°W").
  struct TGridLine {
    double Degrees;
    QString Label;
  };
  std::vector<TGridLine> Meridians() const;
  std::vector<TGridLine> Parallels() const;

  QSize sizeHint() const override { return {420, 320}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 signals:
  void StationClicked(std::size_t station);
  // The legend of the far stations was clicked.
  void FarStationsClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The area of all stations with a margin, kept at the widget's aspect (degrees of longitude
  // shortened by the cosine of the middle latitude, so shapes look right away from the equator).
  QRectF FittedArea(const QRectF& wanted) const;
  // The area moved, not resized, to lie between the poles; one taller than the globe is centred.
  static QRectF Bounded(QRectF area);
  // The whole globe about the area's middle longitude.
  QRectF WholeGlobe() const;
  // A longitude as it lies on the stations' arc.
  double OnArc(double longitude) const;
  // The stations' arc and bounds again from the longitudes seen.
  void FindArc();
  // ShowAll while stations arrive, keeping the area while it still fits them well.
  void FollowStations();
  // The sea, the bands beyond the poles, and the land made again only for a new area or size.
  void DrawGround(QPainter& painter);
  void DrawGraticule(QPainter& painter) const;
  // Draws the stations from `from` on into the layer; from 0, a new layer.
  void DrawStationLayer(const QSize& layerSize, qreal ratio, std::size_t from);
  // The track of many stations as pixels of the layer, the short way round.
  void SetTrackPixels(const std::vector<QPointF>& points, qreal ratio, double turn);

  std::vector<QPointF> Positions;
  QRectF Bounds;  // of all positions, longitudes on their arc
  bool HaveBounds = false;
  // The westernmost and easternmost longitude seen in each degree from 180°W: the largest gap
  // between them is what the stations' arc leaves out, found in a few hundred steps however
  // many stations there are.
  std::array<double, 360> DegreeWest{};
  std::array<double, 360> DegreeEast{};
  std::array<bool, 360> DegreeSeen{};
  double ArcMiddle = 0;  // longitude
  // The land as last drawn, for the area and size it was made for.
  QPainterPath Land;
  QRectF LandArea;
  QSize LandSize;
  // The track and the stations as last drawn, for the area and the stations they show.
  QImage Layer;
  QRectF LayerArea;
  std::size_t LayerStations = 0;
  std::vector<std::size_t> SelectedStations;
  std::vector<std::size_t> Far;
  std::size_t FarCheckedAt = 0;  // stations when the far ones were last found
  QRectF FarLegend;              // where the legend was last drawn
  QRectF Area{-180, -90, 360, 180};
  bool FollowAll = true;  // the view fits every station until the user zooms or pans
  bool Dragging = false;
  bool Dragged = false;
  QPointF DragStart;
  QRectF DragArea;
};

}  // namespace sondrix
