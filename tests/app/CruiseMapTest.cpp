// The data view's map by its coordinates and its picture: stations on both sides of the 180th
// meridian, the view held between the poles, the graticule's labels, and the land under it.
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CruiseMap.h"
#include "LandOutline.h"
#include "WindowTexts.h"

using sondrix::TCruiseMap;
using sondrix::TLandOutline;

Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

const QColor Sea(236, 243, 250);
const QColor Land(228, 222, 204);

double Wrapped(double degrees) {
  return degrees - 360.0 * std::floor((degrees + 180.0) / 360.0);
}

// The map on screen at a fixed size with `positions` in one batch.
struct TShownMap {
  TCruiseMap Map;
  explicit TShownMap(const std::vector<QPointF>& positions = {}) {
    Map.resize(500, 400);
    Map.show();
    if (!positions.empty()) Map.AppendStations(positions);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(&Map, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      const QPointF at = from + (to - from) * step / 4.0;
      QMouseEvent move(QEvent::MouseMove, at, Map.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                       {});
      QApplication::sendEvent(&Map, &move);
    }
    QTest::mouseRelease(&Map, Qt::LeftButton, {}, to);
  }
  void Wheel(int notches, QPointF at) {
    QWheelEvent wheel(at, Map.mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Map, &wheel);
  }
  QStringList Labels(const std::vector<TCruiseMap::TGridLine>& lines) const {
    QStringList labels;
    for (const auto& line : lines)
      labels << line.Label;
    return labels;
  }
};

// The colour at a point of the widget, whatever the picture's device pixel ratio.
QColor PixelAt(const QImage& picture, QPointF at) {
  return picture.pixelColor((at * picture.devicePixelRatio()).toPoint());
}

// Pixels of `colour` (within a few levels) in the 5 by 5 square about `at`.
int PixelsOf(const QImage& picture, QPointF at, const QColor& colour) {
  int count = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const QColor pixel = PixelAt(picture, at + QPointF(dx, dy));
      if (std::abs(pixel.red() - colour.red()) <= 3 &&
          std::abs(pixel.green() - colour.green()) <= 3 &&
          std::abs(pixel.blue() - colour.blue()) <= 3) {
        ++count;
      }
    }
  }
  return count;
}

// A cruise zigzagging across 180° at 40°N in the open Pacific: `stations` of them.
std::vector<QPointF> AcrossTheDateLine(int stations) {
  std::vector<QPointF> positions;
  for (int s = 0; s < stations; ++s)
    positions.emplace_back(s % 2 == 0 ? 179.0 : -179.0, 40.0 + 0.5 * (s % 3) / 2.0);
  return positions;
}

// A zigzag encoding of the outline format, for the faults its reader must refuse.
QByteArray Varint(std::int64_t value) {
  auto zigzag = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
  QByteArray out;
  do {
    const auto byte = static_cast<char>(zigzag & 0x7F);
    zigzag >>= 7;
    out.append(zigzag != 0 ? static_cast<char>(byte | 0x80) : byte);
  } while (zigzag != 0);
  return out;
}

QByteArray Count(std::uint32_t value) {
  QByteArray out;
  for (int i = 0; i < 4; ++i)
    out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// One ring of degrees, as stored.
QByteArray Outline(const std::vector<QPointF>& ring) {
  QByteArray out =
      QByteArrayLiteral("SXLAND1\n") + Count(1) + Count(static_cast<std::uint32_t>(ring.size()));
  std::int64_t x = 0, y = 0;
  for (const QPointF& p : ring) {
    const auto px = static_cast<std::int64_t>(std::lround(p.x() * 180));
    const auto py = static_cast<std::int64_t>(std::lround(p.y() * 180));
    out += Varint(px - x) + Varint(py - y);
    x = px;
    y = py;
  }
  return out;
}

}  // namespace

class TCruiseMapTest : public QObject {
  Q_OBJECT

 private slots:
  // Stations on both sides of 180° are one group in the middle of the view: each step of the
  // cruise is drawn as long as the short way round, whichever side of 180° the station is on.
  void stationsAcrossTheDateLine_data() {
    QTest::addColumn<std::vector<QPointF>>("positions");
    QTest::addColumn<double>("widest");  // degrees of longitude the view may span
    QTest::newRow("179°E and 179°W") << std::vector<QPointF>{{179, -10}, {-179, -10.5}} << 5.0;
    std::vector<QPointF> east, west, zigzag, plain;
    for (int s = 0; s < 30; ++s) {
      east.emplace_back(Wrapped(170.0 + s * 0.7), -20.0 + s * 0.1);
      // Longitudes past 180 as some logs write them, going west.
      west.emplace_back(195.0 - s * 0.8, 52.0 + 0.2 * std::sin(s));
      zigzag.emplace_back(s % 2 == 0 ? 179.7 : -179.6, 10.0 + s * 0.05);
      plain.emplace_back(29.6 + s * 0.25, 43.0 + 0.3 * std::cos(s));
    }
    QTest::newRow("a cruise east across 180°") << east << 40.0;
    QTest::newRow("a cruise west, longitudes past 180") << west << 50.0;
    QTest::newRow("zigzag over 180°") << zigzag << 3.0;
    QTest::newRow("away from 180°") << plain << 15.0;
    QTest::newRow("one station at 180°W") << std::vector<QPointF>{{-180, 0}} << 1.0;
  }
  void stationsAcrossTheDateLine() {
    QFETCH(std::vector<QPointF>, positions);
    QFETCH(double, widest);
    TShownMap shown(positions);
    const TCruiseMap& map = shown.Map;
    const QRectF area = map.ShownArea();
    QVERIFY2(area.width() <= widest, qPrintable(QString::number(area.width())));
    QVERIFY(area.top() >= -90 && area.bottom() <= 90);
    const QRectF inside = QRectF(map.rect()).adjusted(4, 4, -4, -4);
    const double perDegree = map.width() / area.width();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const QPointF at = map.ToWidget(positions[i]);
      QVERIFY2(inside.contains(at),
               qPrintable(QStringLiteral("station %1 at %2, %3").arg(i).arg(at.x()).arg(at.y())));
      if (i == 0) continue;
      const double step = map.ToWidget(positions[i]).x() - map.ToWidget(positions[i - 1]).x();
      const double shortWay = Wrapped(positions[i].x() - positions[i - 1].x()) * perDegree;
      QVERIFY2(std::abs(step - shortWay) < 0.01,
               qPrintable(QStringLiteral("step %1: %2 px, not %3").arg(i).arg(step).arg(shortWay)));
    }
  }

  // With the whole globe shown and 180° at its edges, the track between 179°E and 179°W leaves
  // by one edge and comes back by the other: the row it would cross the long way, over the open
  // Pacific between 150°E and 170°E, stays sea. Few stations are drawn by the painter, many as
  // pixels: both.
  void trackTakesTheShortWayAtTheEdges_data() {
    QTest::addColumn<int>("stations");
    QTest::newRow("2 stations") << 2;
    QTest::newRow("5000 stations") << 5000;
  }
  void trackTakesTheShortWayAtTheEdges() {
    QFETCH(int, stations);
    const std::vector<QPointF> positions = AcrossTheDateLine(stations);
    TShownMap shown(positions);
    TCruiseMap& map = shown.Map;
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    for (int i = 0; i < 30 && map.ShownArea().width() < 359; ++i)
      shown.Wheel(-1, map.rect().center());
    QVERIFY(map.ShownArea().width() >= 359);
    // 180° from the middle to the right edge.
    const double half = map.width() * 180.0 / map.ShownArea().width();
    shown.Drag(map.rect().center(), map.rect().center() + QPoint(static_cast<int>(half), 0));
    QVERIFY2(std::abs(Wrapped(map.ShownArea().center().x())) < 3,
             qPrintable(QString::number(map.ShownArea().center().x())));
    const QImage picture = map.grab().toImage();
    const double y = map.ToWidget(positions[0]).y();
    for (double lon = 150; lon <= 170; lon += 0.5) {
      const QPointF at(map.ToWidget({lon, 40}).x(), y);
      QVERIFY2(PixelsOf(picture, at, Sea) == 25,
               qPrintable(QStringLiteral("not sea at %1°E: %2 px of 25")
                              .arg(lon)
                              .arg(PixelsOf(picture, at, Sea))));
    }
    // The stations are still there, at the two edges.
    QVERIFY(map.ToWidget({179, 40}).x() > map.width() - 8);
    QVERIFY(map.ToWidget({-179, 40}).x() < 8);
  }

  // The graticule's labels run on across 180° and the parallels stop at the poles.
  void graticuleLabels_data() {
    QTest::addColumn<std::vector<QPointF>>("positions");
    QTest::addColumn<QStringList>("meridians");
    QTest::addColumn<QStringList>("parallels");
    QTest::newRow("across 180°") << std::vector<QPointF>{{175, -5}, {-175, 5}}
                                 << QStringList{"174°E", "176°E", "178°E", "180°",
                                                "178°W", "176°W", "174°W"}
                                 << QStringList{"4°S", "2°S", "0°", "2°N", "4°N"};
    // All round the globe, the largest gap (12° east of 10°W) hardly larger than the one at
    // 180° (4°): the usual frame.
    std::vector<QPointF> round{{-178, 60}, {2, -60}, {178, 60}};
    for (int lon = -170; lon <= 170; lon += 10) {
      if (lon != 0) round.emplace_back(lon, lon % 20 == 0 ? 60 : -60);
    }
    QTest::newRow("all round the globe")
        << round
        << QStringList{"180°", "135°W", "90°W", "45°W", "0°", "45°E", "90°E", "135°E", "180°"}
        << QStringList{"90°S", "60°S", "30°S", "0°", "30°N", "60°N", "90°N"};
    QTest::newRow("whole globe") << std::vector<QPointF>{}
                                 << QStringList{"180°", "135°W", "90°W",  "45°W", "0°",
                                                "45°E", "90°E",  "135°E", "180°"}
                                 << QStringList{"90°S", "60°S", "30°S", "0°",
                                                "30°N", "60°N", "90°N"};
  }
  void graticuleLabels() {
    QFETCH(std::vector<QPointF>, positions);
    QFETCH(QStringList, meridians);
    QFETCH(QStringList, parallels);
    TShownMap shown(positions);
    QCOMPARE(shown.Labels(shown.Map.Meridians()), meridians);
    QCOMPARE(shown.Labels(shown.Map.Parallels()), parallels);
  }

  // Under Russian the hemispheres are the Russian abbreviations and the decimals take a comma.
  void graticuleLabelsInRussian() {
    QVERIFY(sondrix::InstallWindowTranslation(QLocale(QLocale::Russian, QLocale::Russia)));
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([before] {
      QLocale::setDefault(before);
      sondrix::InstallWindowTranslation(QLocale::system());
    });
    TShownMap shown(std::vector<QPointF>{{175, -5}, {-175, 5}});
    const QString nbsp(QChar(0x00A0));
    QCOMPARE(shown.Labels(shown.Map.Meridians()).constFirst(), "174°" + nbsp + "в.д.");
    QCOMPARE(shown.Labels(shown.Map.Meridians()).constLast(), "174°" + nbsp + "з.д.");
    QCOMPARE(shown.Labels(shown.Map.Parallels()),
             (QStringList{"4°" + nbsp + "ю.ш.", "2°" + nbsp + "ю.ш.", "0°", "2°" + nbsp + "с.ш.",
                          "4°" + nbsp + "с.ш."}));
    TShownMap close(std::vector<QPointF>{{33.41, 44.5}, {33.43, 44.52}});
    for (const QString& label : close.Labels(close.Map.Parallels()))
      QVERIFY2(!label.contains(QLatin1Char('.')) || label.endsWith(QStringLiteral("ш.")),
               qPrintable(label));
  }

  // A drag toward a pole stops at it; the whole globe in a widget taller than it is centred on
  // the equator, and the wheel goes out no further.
  void viewStaysBetweenThePoles_data() {
    QTest::addColumn<double>("pole");
    QTest::newRow("north") << 90.0;
    QTest::newRow("south") << -90.0;
  }
  void viewStaysBetweenThePoles() {
    QFETCH(double, pole);
    const double side = pole > 0 ? 1 : -1;
    TShownMap shown({{10, 80 * side}, {12, 82 * side}});
    TCruiseMap& map = shown.Map;
    const auto edge = [&map, side] {
      return side > 0 ? map.ShownArea().bottom() : map.ShownArea().top();
    };
    QVERIFY(std::abs(edge()) <= 90);
    // Pulling the map down moves the view north; up, south.
    const QPoint from(250, side > 0 ? 10 : 390), to(250, side > 0 ? 390 : 10);
    for (int i = 0; i < 10; ++i)
      shown.Drag(from, to);
    QCOMPARE(edge(), pole);
    for (const auto& line : map.Parallels())
      QVERIFY(std::abs(line.Degrees) <= 90);
    for (int i = 0; i < 40; ++i)
      shown.Wheel(-1, {100, 100});
    const QRectF globe = map.ShownArea();
    QCOMPARE(globe.center().y(), 0.0);
    QVERIFY2(std::abs(globe.width() - 360) < 1e-6, qPrintable(QString::number(globe.width())));
    QVERIFY(globe.height() >= 180);
    // The bands beyond the poles are left plain: one colour, neither sea nor land, no lines.
    const QImage picture = map.grab().toImage();
    const double beyond = map.ToWidget({0, pole}).y();
    const int y = static_cast<int>(side > 0 ? beyond / 2 : (beyond + map.height()) / 2);
    QVERIFY(side > 0 ? beyond > 10 : beyond < map.height() - 10);
    const QColor band = PixelAt(picture, QPointF(250, y));
    QVERIFY(band != Sea && band != Land);
    QCOMPARE(PixelAt(picture, QPointF(100, y)), band);
  }

  // Far stations of a cruise across 180° are found on its own arc: one station slipped to
  // 100°E stands out, the cruise alone has none.
  void farStationsAcrossTheDateLine_data() {
    QTest::addColumn<bool>("planted");
    QTest::newRow("one at 100°E") << true;
    QTest::newRow("none") << false;
  }
  void farStationsAcrossTheDateLine() {
    QFETCH(bool, planted);
    std::vector<QPointF> positions;
    for (int s = 0; s < 40; ++s)
      positions.emplace_back(Wrapped(174.0 + s * 0.3), -18.0 - 0.05 * s);
    if (planted) positions[20].setX(100.0);
    TShownMap shown(positions);
    QCOMPARE(shown.Map.FarStations(),
             planted ? std::vector<std::size_t>{20} : std::vector<std::size_t>{});
  }

  // Places known to be land or sea, in both outlines; longitudes any turn of the globe round.
  void landOutline_data() {
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<bool>("land");
    QTest::newRow("Chad") << QPointF(18, 15) << true;
    QTest::newRow("Chad, a turn east") << QPointF(378, 15) << true;
    QTest::newRow("Chad, a turn west") << QPointF(-342, 15) << true;
    QTest::newRow("Atlantic off Africa") << QPointF(-30, 10) << false;
    QTest::newRow("Greenland") << QPointF(-40, 72) << true;
    QTest::newRow("Caspian Sea") << QPointF(51, 42) << false;
    QTest::newRow("Chukotka, west of 180°") << QPointF(-174.5, 66) << true;
    QTest::newRow("Chukotka, east of 180°") << QPointF(175, 67) << true;
    QTest::newRow("Wrangel Island over 180°") << QPointF(-179.5, 71.3) << true;
    QTest::newRow("Viti Levu") << QPointF(178, -17.8) << true;
    QTest::newRow("North Pacific on 180°") << QPointF(180, 40) << false;
    QTest::newRow("North Pacific on 180°W") << QPointF(-180, 40) << false;
    QTest::newRow("East Antarctica") << QPointF(45, -80) << true;
    QTest::newRow("by the South Pole") << QPointF(0, -89.5) << true;
    QTest::newRow("Southern Ocean") << QPointF(0, -60) << false;
    QTest::newRow("Arctic Ocean by the pole") << QPointF(0, 89.5) << false;
  }
  void landOutline() {
    QFETCH(QPointF, place);
    QFETCH(bool, land);
    for (const TLandOutline* outline : {&TLandOutline::Coarse(), &TLandOutline::Fine()}) {
      QVERIFY(!outline->Empty());
      QCOMPARE(outline->Contains(place), land);
    }
    QVERIFY(TLandOutline::Fine().PointCount() > 5 * TLandOutline::Coarse().PointCount());
  }

  // An outline cut short or out of its bounds is refused whole, not read in part.
  void landOutlineRefusesFaults_data() {
    const QByteArray square = Outline({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("read");
    QTest::newRow("a square") << square << true;
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("another magic") << QByteArray(square).replace(0, 2, "XX") << false;
    QTest::newRow("cut short") << square.left(square.size() - 1) << false;
    QTest::newRow("a byte left over") << square + '\0' << false;
    QTest::newRow("more rings than bytes")
        << QByteArray(square).replace(8, 4, Count(0x7FFFFFFF)) << false;
    QTest::newRow("more points than bytes")
        << QByteArray(square).replace(12, 4, Count(0x10000000)) << false;
    QTest::newRow("two points") << Outline({{10, 10}, {20, 10}}) << false;
    QTest::newRow("past the pole") << Outline({{10, 10}, {20, 10}, {20, 91}}) << false;
    QTest::newRow("endless varint")
        << QByteArrayLiteral("SXLAND1\n") + Count(1) + Count(3) + QByteArray(12, '\xFF') << false;
  }
  void landOutlineRefusesFaults() {
    QFETCH(QByteArray, data);
    QFETCH(bool, read);
    const TLandOutline outline = TLandOutline::Read(data);
    QCOMPARE(!outline.Empty(), read);
    if (read) {
      QVERIFY(outline.Contains({15, 15}));
      QVERIFY(outline.Contains({375, 15}));
      QVERIFY(!outline.Contains({25, 15}));
    }
  }

  // The land is drawn under the stations from the whole globe down to a few hundred metres: the
  // pixels at a place inside Africa are land, at one in the Atlantic sea (places off the round
  // degrees, where no graticule line crosses them).
  void landAtEveryZoom_data() {
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("land");
    for (const double span : {150.0, 40.0, 5.0, 0.5, 0.05, 0.01}) {
      const QString degrees = QString::number(span);
      QTest::newRow(qPrintable(QStringLiteral("Chad, %1°").arg(degrees)))
          << QPointF(17.3713, 13.2317) << span << true;
      QTest::newRow(qPrintable(QStringLiteral("Atlantic, %1°").arg(degrees)))
          << QPointF(-32.3713, 12.2317) << span << false;
    }
    // Sea by the 1:50m coast of Chukotka, land by the 1:110m one: zoomed in, the finer is drawn.
    QTest::newRow("Chukotka's coast, 0.5°") << QPointF(-172.1287, 65.5317) << 0.5 << false;
  }
  void landAtEveryZoom() {
    QFETCH(QPointF, place);
    QFETCH(double, span);
    QFETCH(bool, land);
    // Two stations on the west side of the area, so that neither they nor their track cover
    // the place.
    const QPointF west = place - QPointF(span / 2, 0);
    TShownMap shown({west - QPointF(0, span / 2), west + QPointF(0, span / 2)});
    TCruiseMap& map = shown.Map;
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    const QPointF at = map.ToWidget(place);
    QVERIFY(QRectF(map.rect()).adjusted(20, 20, -20, -20).contains(at));
    const QImage picture = map.grab().toImage();
    const int expected = PixelsOf(picture, at, land ? Land : Sea);
    QVERIFY2(expected >= 15, qPrintable(QStringLiteral("%1 px of 25").arg(expected)));
  }
};

QTEST_MAIN(TCruiseMapTest)
#include "CruiseMapTest.moc"
