#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <cstddef>
#include <vector>

namespace sondrix {

// Station positions on a plain longitude-latitude plot: a graticule with degree labels, the
// cruise track in file order, the selected stations drawn over it. The wheel zooms about the
// pointer, a drag pans, a click picks the nearest station.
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
  // The area shown, in degrees (x longitude, y latitude, y growing north).
  QRectF ShownArea() const { return Area; }
  // Where a position is drawn, in widget coordinates.
  QPointF ToWidget(const QPointF& position) const;
  QPointF ToPosition(const QPointF& widgetPoint) const;
  // The station drawn nearest to a widget point within `radius` pixels, or -1.
  long long StationAt(const QPointF& widgetPoint, double radius = 8.0) const;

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
  double LongitudeScale() const;
  // ShowAll while stations arrive, keeping the area while it still fits them well.
  void FollowStations();
  void DrawGraticule(QPainter& painter) const;
  // Draws the stations from `from` on into the layer; from 0, a new layer.
  void DrawStationLayer(const QSize& layerSize, qreal ratio, std::size_t from);

  std::vector<QPointF> Positions;
  QRectF Bounds;  // of all positions
  bool HaveBounds = false;
  // The track and the stations as last drawn, for the area and the stations they show.
  QImage Layer;
  QRectF LayerArea;
  std::size_t LayerStations = 0;
  std::vector<std::size_t> SelectedStations;
  std::vector<std::size_t> Far;
  std::size_t FarCheckedAt = 0;
  QRectF
      FarLegend;  // where the legend was last drawn  // stations when the far ones were last found
  QRectF Area{-180, -90, 360, 180};
  bool FollowAll = true;  // the view fits every station until the user zooms or pans
  bool Dragging = false;
  bool Dragged = false;
  QPointF DragStart;
  QRectF DragArea;
};

}  // namespace sondrix
