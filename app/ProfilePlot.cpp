#include "ProfilePlot.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sondrix {

namespace {

// A round step giving about `ticks` ticks over `span`.
double NiceStep(double span, int ticks) {
  if (!(span > 0)) return 1.0;
  const double raw = span / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

QString TickText(double value, double step) {
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  // In the locale's form: a decimal comma under ru_RU.
  return QLocale().toString(std::abs(value) < step * 1e-6 ? 0.0 : value, 'f', decimals);
}

}  // namespace

TProfilePlot::TProfilePlot(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(tr("Profiles"));
}

QColor TProfilePlot::CurveColour(std::size_t n) {
  static constexpr std::array<QRgb, 8> colours{0xd62728, 0x1f77b4, 0x2ca02c, 0xff7f0e,
                                               0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};
  return QColor::fromRgb(colours[n % colours.size()]);
}

void TProfilePlot::SetCurves(const QString& parameter, const QString& depth,
                             std::vector<TProfileCurve> curves) {
  Parameter = parameter;
  Depth = depth;
  Shown = std::move(curves);
  update();
}

void TProfilePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetrics metrics(font());

  double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
  double maxDepth = 0.0, minDepth = 0.0;
  std::size_t points = 0;
  for (const TProfileCurve& curve : Shown) {
    for (const QPointF& p : curve.Points) {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      minDepth = std::min(minDepth, p.y());
      maxDepth = std::max(maxDepth, p.y());
      ++points;
    }
  }
  const QRectF plot(metrics.horizontalAdvance(QStringLiteral("00000")) + 14,
                    metrics.height() * 2 + 10,
                    width() - metrics.horizontalAdvance(QStringLiteral("00000")) - 30,
                    height() - metrics.height() * 3 - 24);
  painter.setPen(QColor(40, 40, 40));
  painter.drawText(QRectF(plot.left(), 2, plot.width(), metrics.height()), Qt::AlignCenter,
                   Parameter);
  if (points == 0 || plot.width() < 20 || plot.height() < 20) {
    painter.drawText(rect(), Qt::AlignCenter,
                     Shown.empty() ? tr("Choose stations in the table or on the map")
                                   : tr("No values of this parameter"));
    return;
  }
  if (maxX - minX < 1e-9) {
    minX -= 0.5;
    maxX += 0.5;
  }
  if (maxDepth - minDepth < 1e-9) maxDepth = minDepth + 1.0;
  const double padX = (maxX - minX) * 0.05;
  minX -= padX;
  maxX += padX;
  maxDepth += (maxDepth - minDepth) * 0.03;

  const auto toWidget = [&](const QPointF& p) {
    return QPointF(plot.left() + (p.x() - minX) / (maxX - minX) * plot.width(),
                   plot.top() + (p.y() - minDepth) / (maxDepth - minDepth) * plot.height());
  };

  // Axes: the parameter along the top, as is usual for profiles, the depth down the left.
  const QColor grid(225, 228, 235);
  const double stepX = NiceStep(maxX - minX, 5);
  for (double x = std::ceil(minX / stepX) * stepX; x <= maxX; x += stepX) {
    const double wx = toWidget({x, 0}).x();
    painter.setPen(grid);
    painter.drawLine(QPointF(wx, plot.top()), QPointF(wx, plot.bottom()));
    painter.setPen(QColor(60, 60, 60));
    const QString text = TickText(x, stepX);
    painter.drawText(QPointF(wx - metrics.horizontalAdvance(text) / 2.0, plot.top() - 4), text);
  }
  const double stepY = NiceStep(maxDepth - minDepth, 6);
  for (double y = std::ceil(minDepth / stepY) * stepY; y <= maxDepth; y += stepY) {
    const double wy = toWidget({0, y}).y();
    painter.setPen(grid);
    painter.drawLine(QPointF(plot.left(), wy), QPointF(plot.right(), wy));
    painter.setPen(QColor(60, 60, 60));
    const QString text = TickText(y, stepY);
    painter.drawText(
        QPointF(plot.left() - 4 - metrics.horizontalAdvance(text), wy + metrics.ascent() / 2.0),
        text);
  }
  painter.setPen(QColor(60, 60, 60));
  painter.drawRect(plot);
  painter.save();
  painter.translate(12, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, -metrics.height(), plot.height(), metrics.height()),
                   Qt::AlignCenter, Depth);
  painter.restore();

  for (std::size_t n = 0; n < Shown.size(); ++n) {
    const TProfileCurve& curve = Shown[n];
    if (curve.Points.empty()) continue;
    const QColor colour = CurveColour(n);
    QPainterPath path;
    path.moveTo(toWidget(curve.Points.front()));
    for (std::size_t i = 1; i < curve.Points.size(); ++i)
      path.lineTo(toWidget(curve.Points[i]));
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setBrush(colour);
    for (const QPointF& p : curve.Points)
      painter.drawEllipse(toWidget(p), 2.5, 2.5);
  }

  // The legend, in the lower right corner of the plot.
  double y = plot.bottom() - 6 - metrics.height() * static_cast<double>(Shown.size());
  for (std::size_t n = 0; n < Shown.size(); ++n, y += metrics.height()) {
    const QString text = Shown[n].Label;
    const double x = plot.right() - 8 - metrics.horizontalAdvance(text) - 18;
    painter.setPen(QPen(CurveColour(n), 3));
    painter.drawLine(QPointF(x, y + metrics.height() / 2.0),
                     QPointF(x + 12, y + metrics.height() / 2.0));
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QPointF(x + 16, y + metrics.ascent()), text);
  }
}

}  // namespace sondrix
