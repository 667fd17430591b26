#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

namespace sondrix {

// One station's profile of one parameter: (value, depth) points in level order.
struct TProfileCurve {
  QString Label;  // the station, as the table shows it
  std::vector<QPointF> Points;
};

// Parameters against depth, depth growing downward, one colour a station. Plain QPainter.
class TProfilePlot : public QWidget {
  Q_OBJECT

 public:
  explicit TProfilePlot(QWidget* parent = nullptr);

  // `parameter` and `depth` with their units: "Temperature [C]".
  void SetCurves(const QString& parameter, const QString& depth, std::vector<TProfileCurve> curves);
  const std::vector<TProfileCurve>& Curves() const { return Shown; }

  // The colour of the n-th curve.
  static QColor CurveColour(std::size_t n);

  QSize sizeHint() const override { return {360, 300}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString Parameter;
  QString Depth;
  std::vector<TProfileCurve> Shown;
};

}  // namespace sondrix
