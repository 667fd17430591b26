// The data view over real sources: what it shows against the sheet a conversion writes, the
// problems with their lines, the map and the table linked, and the window kept responsive while
// a large source is indexed.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "AppTestSupport.h"
#include "CruiseMap.h"
#include "DataView.h"
#include "ProfilePlot.h"
#include "SourceGenerator.h"
#include "StationTableModel.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"

using namespace sondrix;
using namespace sondrix::test;

namespace {

class TSilentHost : public TConversionHost {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void SetProgressMaxValue(std::int64_t) override {}
  void SetProgressVisible(bool) override {}
  void StepProgress() override {}
  void SetProgressPosition(std::int64_t) override {}
};

QByteArray GeneratedSource(gensource::TSourceLayout layout, std::uint64_t seed, std::size_t bytes) {
  gensource::TSourceGenerator generator({layout, gensource::TLineEnds::CrLf, seed});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return QByteArray::fromStdString(source);
}

// The rows of a sheet as cells, the header left out.
QList<QStringList> SheetRows(const QByteArray& sheet) {
  QList<QStringList> rows;
  for (const QByteArray& row : sheet.split('\n')) {
    const QString text = QString::fromLatin1(row).remove(QLatin1Char('\r'));
    if (text.isEmpty() || text.startsWith(QStringLiteral("Cruise\t"))) continue;
    rows.append(text.split(QLatin1Char('\t')));
  }
  return rows;
}

// A sheet cell as a number, the way a Fortran read of its field gives it (blanks inside as
// zeros, a sign in the first decimal's place).
std::optional<double> CellNumber(QString cell) {
  // The cell's text, blanks after the first digit read as zeros, the point as written.
  if (!cell.contains(QRegularExpression(QStringLiteral("[0-9]")))) return std::nullopt;
  while (cell.startsWith(QLatin1Char(' ')))
    cell.remove(0, 1);
  cell.replace(QLatin1Char(' '), QLatin1Char('0'));
  if (cell.startsWith(QStringLiteral(".-"))) cell = QStringLiteral("-.0") + cell.mid(2);
  bool number = false;
  const double value = cell.toDouble(&number);
  return number ? std::optional<double>(value) : std::nullopt;
}

// A generated layout-511 source of at least `bytes`, written a mebibyte at a time.
void WriteGeneratedSource(const QString& path, std::size_t bytes, std::uint64_t seed) {
  gensource::TSourceGenerator generator(
      {gensource::TSourceLayout::Layout511, gensource::TLineEnds::CrLf, seed});
  std::ofstream out(path.toStdString(), std::ios::binary);
  std::string block;
  std::size_t written = 0;
  while (written < bytes) {
    block.clear();
    while (block.size() < (std::size_t{1} << 20))
      generator.AppendStation(block);
    out << block;
    written += block.size();
  }
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  std::function<void()> OnPaint;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && OnPaint) OnPaint();
    return QObject::eventFilter(watched, event);
  }
};

bool WaitForLoad(TDataView& view, int timeoutMs = 60000) {
  if (!view.Loading() && view.FullMs() >= 0) return true;
  QSignalSpy finished(&view, &TDataView::LoadFinished);
  return finished.wait(timeoutMs);
}

}  // namespace

class DataViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The recent sources go to a folder of the test's own, not the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, SettingsDir.path());
  }

  // The stations, their positions and a station's profile are the sheet's.
  void showsWhatTheSheetHolds_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("511") << static_cast<int>(gensource::TSourceLayout::Layout511);
    QTest::newRow("31") << static_cast<int>(gensource::TSourceLayout::Layout31);
  }
  void showsWhatTheSheetHolds() {
    QFETCH(int, layout);
    const auto sourceLayout = static_cast<gensource::TSourceLayout>(layout);
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("source.dat"), GeneratedSource(sourceLayout, 5, 150 << 10));
    const QString source = fixture.Path(QStringLiteral("source.dat"));
    const int layoutIndex =
        sourceLayout == gensource::TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
    TConversionRun run;
    TSilentHost host;
    QCOMPARE(run.Run(source.toStdString(), fixture.Path(QStringLiteral("sheet.txt")).toStdString(),
                     layoutIndex, host)
                 .Kind,
             TRunOutcomeKind::Converted);
    const QList<QStringList> rows = SheetRows(fixture.Read(QStringLiteral("sheet.txt")));

    TDataView view;
    view.show();
    view.OpenSource(source);
    QVERIFY(WaitForLoad(view));
    QCOMPARE(view.Summary().Problems, 0);
    const std::vector<TIndexedStation>& stations = view.Stations->Stations();
    QCOMPARE(static_cast<std::int64_t>(stations.size()), view.Summary().Stations);
    QCOMPARE(view.Map->StationCount(), stations.size());
    // Records cut inside a field are converted, and listed as notices only.
    QCOMPARE(static_cast<std::int64_t>(view.ProblemList->topLevelItemCount()),
             view.Summary().Notices);
    QVERIFY(view.Summary().Notices > 0);
    for (int i = 0; i < view.ProblemList->topLevelItemCount(); ++i)
      QVERIFY(view.ProblemList->topLevelItem(i)->text(2).startsWith(QStringLiteral("Notice: ")));
    QVERIFY(view.Tabs->tabText(1).contains(QStringLiteral("notices")));

    // Every station with rows, in order, at the sheet's position.
    qsizetype row = 0;
    std::size_t withRows = 0;
    for (const TIndexedStation& station : stations) {
      if (station.Levels == 0) continue;
      ++withRows;
      QVERIFY(row < rows.size());
      const QStringList& cells = rows[row];
      QCOMPARE(cells[1], QString::fromStdString(station.Station));
      QVERIFY(std::abs(cells[5].toDouble() - station.Longitude) < 1e-9);
      QVERIFY(std::abs(cells[6].toDouble() - station.Latitude) < 1e-9);
      row += station.Levels;
    }
    QCOMPARE(row, rows.size());
    QVERIFY(withRows > 20);

    // The profile of the station with the most levels: temperature against depth, level by
    // level, where the sheet has both.
    std::size_t chosen = 0;
    qsizetype firstRow = 0, rowsBefore = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
      if (stations[i].Levels > stations[chosen].Levels) {
        chosen = i;
        firstRow = rowsBefore;
      }
      rowsBefore += stations[i].Levels;
    }
    view.ParameterChooser->setCurrentIndex(0);  // the first column after the depth
    view.SelectStations({chosen});
    QCOMPARE(view.SelectedStations(), std::vector<std::size_t>{chosen});
    QCOMPARE(view.Map->Selected(), std::vector<std::size_t>{chosen});
    const std::vector<TProfileCurve>& curves = view.Profiles->Curves();
    QCOMPARE(curves.size(), std::size_t{1});
    std::vector<QPointF> expected;
    for (qsizetype r = firstRow; r < firstRow + stations[chosen].Levels; ++r) {
      const std::optional<double> depth = CellNumber(rows[r][8]);
      const std::optional<double> value = CellNumber(rows[r][10]);
      if (depth && value) expected.emplace_back(*value, *depth);
    }
    QVERIFY(!expected.empty());
    QCOMPARE(curves[0].Points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(curves[0].Points[i].x(), expected[i].x());
      QCOMPARE(curves[0].Points[i].y(), expected[i].y());
    }
  }

  // A chosen problem shows its line, the faulty columns marked; the list is --check's.
  void problemShowsItsLine() {
    TWindowFixture fixture;
    const QByteArray badStation = [] {
      QByteArray line = sources::Station511("03");
      line[23] = 'x';  // latitude minutes
      return line;
    }();
    QByteArray badData = sources::Data511();
    badData.replace(5, 3, "513");
    fixture.Write(QStringLiteral("faulty.dat"),
                  sources::Lines({sources::Station511("03"), sources::Data511(), badData,
                                  badStation, sources::Data511(), sources::Data511(),
                                  sources::Station511("02"), sources::Data511()}));
    TDataView view;
    view.show();
    view.OpenSource(fixture.Path(QStringLiteral("faulty.dat")));
    QVERIFY(WaitForLoad(view));
    QCOMPARE(view.ProblemList->topLevelItemCount(), 2);
    QCOMPARE(view.ProblemList->topLevelItem(0)->text(0), QStringLiteral("3"));
    QCOMPARE(
        view.ProblemList->topLevelItem(0)->text(2),
        QStringLiteral("data record: wrong type code: columns 6-8 hold \"513\", expected \"512\""));
    QCOMPARE(view.ProblemList->topLevelItem(1)->text(0), QStringLiteral("4"));
    QVERIFY(view.ProblemList->topLevelItem(1)->text(2).startsWith(
        QStringLiteral("station record: latitude minutes not a number")));
    // Two stations remain: the first with the level before its fault, and the last.
    QCOMPARE(view.Stations->rowCount(), 2);
    QCOMPARE(view.Stations->Station(0).Levels, 1);

    // Each message whole in its hint, however narrow the column.
    for (int row = 0; row < 2; ++row) {
      QTreeWidgetItem* item = view.ProblemList->topLevelItem(row);
      QCOMPARE(item->toolTip(2), item->text(2));
    }
    // Choosing a problem chooses its station: a data record's is the station before it; a faulty
    // station record is none of the stations shown.
    view.ProblemList->setCurrentItem(view.ProblemList->topLevelItem(0));
    QCOMPARE(view.SelectedStations(), (std::vector<std::size_t>{0}));
    view.ProblemList->setCurrentItem(view.ProblemList->topLevelItem(1));
    QVERIFY(view.SelectedStations().empty());
    QCOMPARE(view.ProblemCaption->text(), QStringLiteral("Line 4, columns 24-25:"));
    const QTextBlock line = view.ProblemLine->document()->findBlockByNumber(2);
    QCOMPARE(line.text(),
             QString::fromLatin1(badStation).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
    const QList<QTextEdit::ExtraSelection> marks = view.ProblemLine->extraSelections();
    bool lineMarked = false;
    for (const QTextEdit::ExtraSelection& mark : marks) {
      if (mark.cursor.block() != line) continue;
      QCOMPARE(mark.cursor.selectedText(), QString::fromLatin1(badStation.mid(23, 2)));
      QCOMPARE(mark.cursor.selectionStart() - line.position(), 23);
      lineMarked = true;
    }
    QVERIFY(lineMarked);
  }

  // The view fits the screen's free area at any size of the screen or scale, and opens again at
  // the size the user left it, fitted likewise.
  void sizeFitsTheScreenAndIsKept_data() {
    QTest::addColumn<QSize>("remembered");
    QTest::addColumn<QSize>("resizedTo");
    QTest::newRow("nothing remembered") << QSize() << QSize(640, 420);
    QTest::newRow("larger than the screen") << QSize(4000, 3000) << QSize(560, 440);
    QTest::newRow("a small size") << QSize(520, 400) << QSize(600, 450);
  }

  void sizeFitsTheScreenAndIsKept() {
    QFETCH(QSize, remembered);
    QFETCH(QSize, resizedTo);
    QSettings settings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"));
    if (remembered.isValid()) {
      settings.setValue(QStringLiteral("DataView/Size"), remembered);
    } else {
      settings.remove(QStringLiteral("DataView/Size"));
    }
    settings.sync();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    {
      TDataView view;
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QVERIFY2(view.width() <= free.width() && view.height() <= free.height(),
               qPrintable(QStringLiteral("%1x%2 on %3x%4")
                              .arg(view.width())
                              .arg(view.height())
                              .arg(free.width())
                              .arg(free.height())));
      if (remembered.isValid() && remembered.width() < free.width())
        QCOMPARE(view.size(), remembered);
      view.resize(resizedTo);
      view.close();
    }
    TDataView again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), resizedTo.boundedTo(free.size()));
    again.close();
  }

  // A click on the map selects the station in the table, a choice in the table shows on the
  // map; the table sorts without losing the link.
  void mapAndTableLinked() {
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("source.dat"),
                  GeneratedSource(gensource::TSourceLayout::Layout511, 9, 40 << 10));
    TDataView view;
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.OpenSource(fixture.Path(QStringLiteral("source.dat")));
    QVERIFY(WaitForLoad(view));
    const std::vector<TIndexedStation>& stations = view.Stations->Stations();
    QVERIFY(stations.size() > 5);
    view.StationTable->sortByColumn(TStationTableModel::LatitudeColumn, Qt::DescendingOrder);

    // The station whose drawn position lies farthest from every other, so a click finds it.
    std::size_t target = 0;
    double bestGap = -1;
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const QPointF at = view.Map->ToWidget({stations[i].Longitude, stations[i].Latitude});
      if (!view.Map->rect().contains(at.toPoint())) continue;
      double gap = 1e9;
      for (std::size_t j = 0; j < stations.size(); ++j) {
        if (j == i) continue;
        const QPointF d = view.Map->ToWidget({stations[j].Longitude, stations[j].Latitude}) - at;
        gap = std::min(gap, std::hypot(d.x(), d.y()));
      }
      if (gap > bestGap) {
        bestGap = gap;
        target = i;
      }
    }
    QVERIFY(bestGap > 3);
    const QPointF at = view.Map->ToWidget({stations[target].Longitude, stations[target].Latitude});
    QTest::mouseClick(view.Map, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(view.SelectedStations(), std::vector<std::size_t>{target});
    QCOMPARE(view.Map->Selected(), std::vector<std::size_t>{target});
    const QModelIndex current = view.StationTable->currentIndex();
    QCOMPARE(view.SortedStations->mapToSource(current).row(), static_cast<int>(target));

    // A row chosen in the sorted table: the first row is the northernmost station.
    view.StationTable->selectRow(0);
    const std::size_t first = static_cast<std::size_t>(
        view.SortedStations->mapToSource(view.SortedStations->index(0, 0)).row());
    for (const TIndexedStation& station : stations)
      QVERIFY(station.Latitude <= stations[first].Latitude);
    QCOMPARE(view.Map->Selected(), std::vector<std::size_t>{first});
  }

  // Sorted by line upwards the table is the file's order without sorting, also for rows arriving
  // later; any other order is sorted, and back to lines gives the file's order again.
  void tableSortsAndKeepsFileOrder() {
    TStationTableModel model;
    TStationSortModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(TStationTableModel::SortRole);
    const auto batch = [](int from, int count) {
      std::vector<TIndexedStation> stations;
      for (int n = from; n < from + count; ++n) {
        TIndexedStation station;
        station.Line = 1 + 10 * n;
        station.Latitude = std::fmod(n * 37.0, 90.0) - 45.0;
        stations.push_back(station);
      }
      return stations;
    };
    const auto inFileOrder = [&] {
      for (int row = 0; row < sorted.rowCount(); ++row) {
        if (sorted.mapToSource(sorted.index(row, 0)).row() != row) return false;
      }
      return sorted.rowCount() == model.rowCount();
    };
    sorted.sort(TStationTableModel::LineColumn, Qt::AscendingOrder);
    model.Append(batch(0, 50));
    model.Append(batch(50, 50));
    QVERIFY(inFileOrder());
    QCOMPARE(sorted.sortColumn(), -1);

    sorted.sort(TStationTableModel::LatitudeColumn, Qt::DescendingOrder);
    model.Append(batch(100, 20));
    QCOMPARE(sorted.rowCount(), 120);
    for (int row = 1; row < sorted.rowCount(); ++row) {
      QVERIFY(sorted.index(row - 1, TStationTableModel::LatitudeColumn)
                  .data(TStationTableModel::SortRole)
                  .toDouble() >= sorted.index(row, TStationTableModel::LatitudeColumn)
                                     .data(TStationTableModel::SortRole)
                                     .toDouble());
    }
    sorted.sort(TStationTableModel::LineColumn, Qt::DescendingOrder);
    QCOMPARE(sorted.mapToSource(sorted.index(0, 0)).row(), 119);
    sorted.sort(TStationTableModel::LineColumn, Qt::AscendingOrder);
    QVERIFY(inFileOrder());
  }

  // A station with a wrong hemisphere letter or sign stands out: the map's fit keeps it in view
  // with room for its ring, it is ringed in orange, and the legend chooses it. A cruise's own
  // spread marks nothing.
  void farStationStandsOut_data() {
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("batches");
    QTest::addColumn<QPointF>("planted");  // where station `stations / 2` is put; none if NaN
    QTest::addColumn<bool>("transect");
    const QPointF none(std::nan(""), std::nan(""));
    QTest::newRow("N for S") << 36 << 1 << QPointF(30.5, -43.5) << false;
    QTest::newRow("E for W") << 36 << 1 << QPointF(-30.5, 43.5) << false;
    QTest::newRow("at 0, 0") << 36 << 1 << QPointF(0, 0) << false;
    QTest::newRow("N for S, 6000 in batches") << 6000 << 3 << QPointF(31.0, -43.6) << false;
    QTest::newRow("N for S, 200 000 in batches") << 200000 << 8 << QPointF(31.0, -43.6) << false;
    QTest::newRow("a transect") << 400 << 1 << none << true;
    QTest::newRow("a small cruise") << 36 << 1 << none << false;
  }
  void farStationStandsOut() {
    QFETCH(int, stations);
    QFETCH(int, batches);
    QFETCH(QPointF, planted);
    QFETCH(bool, transect);
    std::vector<QPointF> positions;
    for (int s = 0; s < stations; ++s) {
      const double t = s / static_cast<double>(stations - 1);
      positions.emplace_back(transect ? 20.0 + 0.5 * std::sin(t * 9) : 29.6 + 7.5 * t,
                             transect ? -40.0 + 95.0 * t : 43.2 + 1.1 * std::sin(t * 5.0));
    }
    const bool plant = std::isfinite(planted.x());
    const std::size_t at = static_cast<std::size_t>(stations / 2);
    if (plant) positions[at] = planted;

    TCruiseMap map;
    map.resize(500, 400);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    const std::size_t step = (positions.size() + static_cast<std::size_t>(batches) - 1) /
                             static_cast<std::size_t>(batches);
    for (std::size_t from = 0; from < positions.size(); from += step) {
      map.AppendStations(std::vector<QPointF>(
          positions.begin() + static_cast<std::ptrdiff_t>(from),
          positions.begin() +
              static_cast<std::ptrdiff_t>(std::min(from + step, positions.size()))));
    }
    if (!plant) {
      QVERIFY(map.FarStations().empty());
      return;
    }
    QCOMPARE(map.FarStations(), std::vector<std::size_t>{at});
    QVERIFY(map.ShownArea().contains(planted));
    const QPointF shown = map.ToWidget(planted);
    QVERIFY2(QRectF(map.rect()).adjusted(12, 12, -12, -12).contains(shown),
             qPrintable(QStringLiteral("%1, %2").arg(shown.x()).arg(shown.y())));
    // The ring is there in the picture, orange, around the station.
    const QImage picture = map.grab().toImage();
    int orange = 0;
    for (int dy = -11; dy <= 11; ++dy) {
      for (int dx = -11; dx <= 11; ++dx) {
        const QColor pixel = picture.pixelColor(shown.toPoint() + QPoint(dx, dy));
        if (pixel.red() > 200 && pixel.green() > 80 && pixel.green() < 160 && pixel.blue() < 60)
          ++orange;
      }
    }
    QVERIFY2(orange > 30, qPrintable(QString::number(orange)));
    // Its legend, top right, chooses it.
    QSignalSpy chosen(&map, &TCruiseMap::FarStationsClicked);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(map.width() - 20, 14));
    QCOMPARE(chosen.size(), 1);
  }

  // A drag over many stations moves the picture as it is and draws it again when let go: the
  // stations stay under the pointer throughout.
  void dragMovesManyStations() {
    TCruiseMap map;
    map.resize(500, 400);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    std::vector<QPointF> positions;
    for (int s = 0; s < 5000; ++s)
      positions.emplace_back(10.0 + (s % 100) * 0.2, 40.0 + (s / 100) * 0.2);
    map.AppendStations(positions);
    const QColor dot(20, 70, 160);
    const auto dotAt = [&](std::size_t station) {
      const QImage picture = map.grab().toImage();
      const QPoint at = map.ToWidget(positions[station]).toPoint();
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (picture.pixelColor(at + QPoint(dx, dy)) == dot) return true;
        }
      }
      return false;
    };
    QVERIFY(dotAt(0));
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(250, 200));
    for (const int x : {260, 275, 290}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 215), map.mapToGlobal(QPointF(x, 215)),
                       Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(&map, &move);
    }
    QVERIFY(dotAt(0));
    QVERIFY(dotAt(2550));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(290, 215));
    QVERIFY(dotAt(0));
    QVERIFY(dotAt(2550));
    QVERIFY(dotAt(4901));
    QVERIFY(map.Selected().empty());
  }

  // Through the view: one station of a cruise with S for N is the map's one far station.
  void plantedHemisphereErrorInTheView() {
    TWindowFixture fixture;
    QList<QByteArray> lines;
    for (int s = 0; s < 30; ++s) {
      QByteArray station = sources::Station511("02");
      station.replace(23, 2, QByteArray::number(10 + s));  // latitude minutes, 24-25
      if (s == 17) station[25] = 'S';
      lines << station << sources::Data511();
    }
    fixture.Write(QStringLiteral("planted.dat"), lines.join("\r\n") + "\r\n");
    TDataView view;
    view.show();
    view.OpenSource(fixture.Path(QStringLiteral("planted.dat")));
    QVERIFY(WaitForLoad(view));
    QCOMPARE(view.Summary().Stations, 30);
    QVERIFY(view.Stations->Station(17).Latitude < 0);
    QCOMPARE(view.Map->FarStations(), std::vector<std::size_t>{17});
    QVERIFY(view.Map->ShownArea().contains(
        QPointF(view.Stations->Station(17).Longitude, view.Stations->Station(17).Latitude)));
    emit view.Map->FarStationsClicked();
    QCOMPARE(view.SelectedStations(), std::vector<std::size_t>{17});
  }

  // The main window's button and Ctrl+I open the view on the source typed in.
  void mainWindowOpensTheView() {
    TWindowFixture fixture;
    fixture.Write(
        QStringLiteral("source.dat"),
        sources::Lines({sources::Station511("03"), sources::Data511(), sources::Data511()}));
    TMainWindow& form = *fixture.Form;
    QVERIFY(Part<QToolButton>(form, "DataViewButton")->isVisible());
    QVERIFY(form.rect().contains(Part<QToolButton>(form, "DataViewButton")->geometry()));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(QStringLiteral("source.dat")));
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(Part<TDataView>(form, "DataView") != nullptr);
    QVERIFY(Part<TDataView>(form, "DataView")->isVisible());
    QCOMPARE(Part<TDataView>(form, "DataView")->SourcePath(),
             fixture.Path(QStringLiteral("source.dat")));
    QVERIFY(WaitForLoad(*Part<TDataView>(form, "DataView")));
    QCOMPARE(Part<TDataView>(form, "DataView")->Stations->rowCount(), 1);
    Part<TDataView>(form, "DataView")->close();
    QTest::mouseClick(Part<QToolButton>(form, "DataViewButton"), Qt::LeftButton);
    QVERIFY(Part<TDataView>(form, "DataView")->isVisible());
  }

  // The view in the user's language (app.DataViewInRussian runs this under ru_RU): its texts,
  // the counts in the plural form each takes, and under Russian no English word left anywhere a
  // user or a screen reader meets it.
  void viewSpeaksTheLocale_data() {
    QTest::addColumn<int>("stations");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");
    QTest::newRow("1") << 1 << QStringLiteral("1 станция, 1 строка") << "1 station, 1 row";
    QTest::newRow("2") << 2 << QStringLiteral("2 станции, 2 строки") << "2 stations, 2 rows";
    QTest::newRow("5") << 5 << QStringLiteral("5 станций, 5 строк") << "5 stations, 5 rows";
    QTest::newRow("12") << 12 << QStringLiteral("12 станций, 12 строк") << "12 stations, 12 rows";
    QTest::newRow("21") << 21 << QStringLiteral("21 станция, 21 строка") << "21 stations, 21 rows";
    QTest::newRow("22") << 22 << QStringLiteral("22 станции, 22 строки") << "22 stations, 22 rows";
  }
  void viewSpeaksTheLocale() {
    QFETCH(int, stations);
    QFETCH(QString, russian);
    QFETCH(QString, english);
    const bool inRussian = QLocale::system().language() == QLocale::Russian;
    const auto said = [inRussian](const QString& ru, const QString& en) {
      return inRussian ? ru : en;
    };
    // `stations` stations of one row each; the last one's second data record has another
    // record's type code, one problem.
    QByteArray badData = sources::Data511();
    badData.replace(5, 3, "513");
    QByteArray source;
    for (int i = 1; i < stations; ++i)
      source += sources::Lines({sources::Station511("02"), sources::Data511()});
    source += sources::Lines({sources::Station511("03"), sources::Data511(), badData});
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("source.dat"), source);
    TDataView view;
    view.show();
    view.OpenSource(fixture.Path(QStringLiteral("source.dat")));
    QVERIFY(WaitForLoad(view));
    view.ShowProblem(0);

    QCOMPARE(view.windowTitle(),
             said(QStringLiteral("Sondrix - окно данных"), "Sondrix - Data view"));
    QCOMPARE(view.StatusLabel->text(),
             said(QStringLiteral("Формат 511, %1, 1 ошибка").arg(russian),
                  QStringLiteral("Layout 511, %1, 1 problem").arg(english)));
    QCOMPARE(view.Tabs->tabText(0), said(QStringLiteral("&Станции"), "S&tations"));
    QCOMPARE(view.Tabs->tabText(1), said(QStringLiteral("&Ошибки (1)"), "P&roblems (1)"));
    QCOMPARE(view.SourceButton->text(), said(QStringLiteral("&Исходный файл..."), "&Source..."));
    QCOMPARE(view.ProblemCaption->text(),
             said(QStringLiteral("Строка %1, колонки 6-8:"), "Line %1, columns 6-8:")
                 .arg(2 * stations + 1));
    QStringList headers;
    for (int c = 0; c < view.StationTable->model()->columnCount(); ++c)
      headers << view.StationTable->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, inRussian
                          ? QStringList({QStringLiteral("Рейс"), QStringLiteral("Станция"),
                                         QStringLiteral("Дата"), QStringLiteral("Время"),
                                         QStringLiteral("Широта"), QStringLiteral("Долгота"),
                                         QStringLiteral("Глубина дна"), QStringLiteral("Горизонты"),
                                         QStringLiteral("Строка")})
                          : QStringList({"Cruise", "Station", "Date", "Time", "Latitude",
                                         "Longitude", "Bot. depth", "Levels", "Line"}));
    // The checker's account, the parameters and the table's cells in the user's language and
    // the locale's form; the sheet's own mm/dd/yyyy stays in the sheet.
    QCOMPARE(view.ProblemList->topLevelItem(0)->text(1),
             said(QStringLiteral("запись данных"), "data record"));
    QVERIFY2(
        view.ProblemList->topLevelItem(0)->text(2).startsWith(said(
            QStringLiteral("запись данных: неверный код типа"), "data record: wrong type code")),
        qPrintable(view.ProblemList->topLevelItem(0)->text(2)));
    QCOMPARE(view.ParameterChooser->itemText(0),
             said(QStringLiteral("Температура [°C]"), "Temperature [C]"));
    const QAbstractItemModel& cells = *view.StationTable->model();
    const QString date = cells.index(0, TStationTableModel::DateColumn).data().toString();
    const QString latitude = cells.index(0, TStationTableModel::LatitudeColumn).data().toString();
    QCOMPARE(date, said(QStringLiteral("15.07.1999"), "07/15/1999"));
    QCOMPARE(latitude, said(QStringLiteral("44,333"), "44.333"));
    const QTreeWidgetItem* problemHeader = view.ProblemList->headerItem();
    QCOMPARE(problemHeader->text(0) + '/' + problemHeader->text(1) + '/' + problemHeader->text(2),
             said(QStringLiteral("Строка/Запись/Ошибка"), "Line/Record/Problem"));
    // The far stations' legend, drawn on the map.
    QCOMPARE(QCoreApplication::translate("sondrix::TCruiseMap", "%n stations far from the others",
                                         nullptr, stations),
             said(russian.section(QLatin1Char(','), 0, 0) + QStringLiteral(" далеко от остальных"),
                  english.section(QLatin1Char(','), 0, 0) + " far from the others"));

    TMainWindow& form = *fixture.Form;
    QCOMPARE(Part<QToolButton>(form, "DataViewButton")->text(),
             said(QStringLiteral("Данные"), "View"));
    QCOMPARE(Part<QToolButton>(form, "DataViewButton")->accessibleName(),
             said(QStringLiteral("Окно данных"), "Data view"));
    QVERIFY(Part<QToolButton>(form, "DataViewButton")
                ->toolTip()
                .startsWith(said(QStringLiteral("Показать"), "See")));
    // The button's text is never cut, and the button stays clear of the source box's label.
    QVERIFY(Part<QToolButton>(form, "DataViewButton")->width() >=
            Part<QToolButton>(form, "DataViewButton")->sizeHint().width());
    QVERIFY(!Part<QToolButton>(form, "DataViewButton")
                 ->geometry()
                 .intersects(Part<QLabel>(form, "SourceLabel")->geometry()));
    QVERIFY(form.rect().contains(Part<QToolButton>(form, "DataViewButton")->geometry()));

    // A source gone since: why it cannot be read, in the same language.
    QVERIFY(QFile::remove(fixture.Path(QStringLiteral("source.dat"))));
    view.OpenSource(fixture.Path(QStringLiteral("source.dat")));
    QVERIFY(WaitForLoad(view));
    QCOMPARE(view.StatusLabel->text(),
             said(QStringLiteral("Исходный файл не удаётся прочитать: файл не существует"),
                  "Cannot read the source: the file does not exist"));

    if (!inRussian) return;
    // Every text of the view and of the button, Latin words but names, key names and file
    // patterns counted as English. Left out are what the source and the engine give: the path,
    // the parameters' names, the cells, the problems' messages and the recent sources' paths.
    QStringList texts{view.windowTitle(), Part<QToolButton>(form, "DataViewButton")->text(),
                      Part<QToolButton>(form, "DataViewButton")->toolTip(),
                      Part<QToolButton>(form, "DataViewButton")->accessibleName()};
    QList<QWidget*> widgets = view.findChildren<QWidget*>();
    widgets.prepend(&view);
    for (QWidget* widget : widgets) {
      texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
            << widget->statusTip() << widget->whatsThis();
      if (auto* label = qobject_cast<QLabel*>(widget); label && label != view.SourceLabel)
        texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
      if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
          texts << tabs->tabText(i) << tabs->tabToolTip(i);
      }
      if (auto* table = qobject_cast<QTableView*>(widget)) {
        for (int c = 0; c < table->model()->columnCount(); ++c)
          texts << table->model()->headerData(c, Qt::Horizontal).toString();
      }
      if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        for (int c = 0; c < tree->columnCount(); ++c)
          texts << tree->headerItem()->text(c);
      }
      if (auto* menu = qobject_cast<QMenu*>(widget)) {
        emit menu->aboutToShow();
        for (const QAction* action : menu->actions())
          if (action->data().toString().isEmpty()) texts << action->text();
      }
    }
    // What the map and the profiles paint when they have nothing to show.
    texts << QCoreApplication::translate("sondrix::TCruiseMap", "No stations")
          << QCoreApplication::translate("sondrix::TProfilePlot",
                                         "Choose stations in the table or on the map")
          << QCoreApplication::translate("sondrix::TProfilePlot", "No values of this parameter");
    static const QRegularExpression names(
        QStringLiteral(R"(Sondrix|TGM-3M|Ctrl\+\w|\(\*(\.\w+)?\))"));
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    QStringList left;
    int russianTexts = 0;
    for (QString text : texts) {
      if (text.contains(QRegularExpression(QStringLiteral("[а-яА-ЯёЁ]")))) ++russianTexts;
      text.remove(names);
      if (text.contains(latinWord)) left << text;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(" | "))));
    QVERIFY(russianTexts >= 30);
  }

  // A large source fills the view from a worker thread: the main window keeps taking its timer
  // events meanwhile.
  void largeSourceKeepsTheWindowResponsive() {
    TWindowFixture fixture;
    WriteGeneratedSource(fixture.Path(QStringLiteral("large.dat")), std::size_t{50} << 20, 21);
    TMainWindow& form = *fixture.Form;
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(QStringLiteral("large.dat")));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, &form, [&] {
      if (Part<TDataView>(form, "DataView") != nullptr &&
          Part<TDataView>(form, "DataView")->Loading())
        ++ticks;
    });
    timer.start();
    form.OpenDataView();
    QVERIFY(Part<TDataView>(form, "DataView")->Loading());
    QVERIFY(WaitForLoad(*Part<TDataView>(form, "DataView"), 240000));
    timer.stop();
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    QVERIFY(Part<TDataView>(form, "DataView")->Summary().Stations > 10000);
    QCOMPARE(Part<TDataView>(form, "DataView")->Map->StationCount(),
             static_cast<std::size_t>(Part<TDataView>(form, "DataView")->Summary().Stations));
  }

  // A 200 MB source (about 250 000 stations): the main window is asked to repaint every 20 ms
  // during the fill, and does so throughout. Run on a real X server too (app.DataViewOnX),
  // where painting goes to the server. The bounds are about freezing, not speed.
  void mainWindowRepaintsDuringLargeFill() {
    TWindowFixture fixture;
    const QString source = fixture.Path(QStringLiteral("large.dat"));
    WriteGeneratedSource(source, std::size_t{200} << 20, 25);
    TMainWindow& form = *fixture.Form;
    Part<QLineEdit>(form, "SourcePathEdit")->setText(source);

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1, longestTickGap = 0;
    qint64 lastPaint = -1, longestPaintGap = 0;
    int paints = 0;
    bool filling = false;
    TPaintCounter counter(&form);
    counter.OnPaint = [&] {
      if (!filling) return;
      ++paints;
      if (lastPaint >= 0) longestPaintGap = std::max(longestPaintGap, clock.elapsed() - lastPaint);
      lastPaint = clock.elapsed();
    };
    QTimer ticks;
    ticks.setInterval(20);
    connect(&ticks, &QTimer::timeout, &form, [&] {
      if (!filling) return;
      if (lastTick >= 0) longestTickGap = std::max(longestTickGap, clock.elapsed() - lastTick);
      lastTick = clock.elapsed();
      form.update();
    });
    ticks.start();
    filling = true;
    const qint64 started = clock.elapsed();
    form.OpenDataView();
    QVERIFY(Part<TDataView>(form, "DataView")->Loading());
    QVERIFY(WaitForLoad(*Part<TDataView>(form, "DataView"), 120000));
    filling = false;
    const qint64 fill = clock.elapsed() - started;
    ticks.stop();

    const QString figures = QStringLiteral(
                                "fill %1 ms, %2 paints, longest gap %3 ms between "
                                "ticks, %4 ms between paints")
                                .arg(fill)
                                .arg(paints)
                                .arg(longestTickGap)
                                .arg(longestPaintGap);
    qInfo("%s", qPrintable(figures));
    QVERIFY(Part<TDataView>(form, "DataView")->Summary().Stations > 200000);
    QCOMPARE(Part<TDataView>(form, "DataView")->Map->StationCount(),
             static_cast<std::size_t>(Part<TDataView>(form, "DataView")->Summary().Stations));
    // Painted all through the fill: a paint at least every 500 ms, the first within 500 ms.
    QVERIFY2(paints >= std::max<qint64>(2, fill / 500), qPrintable(figures));
    QVERIFY2(longestTickGap < 500, qPrintable(figures));
    QVERIFY2(longestPaintGap < 500, qPrintable(figures));
    QVERIFY2(lastPaint >= 0 && fill - (lastPaint - started) < 500, qPrintable(figures));
  }

 private:
  QTemporaryDir SettingsDir;
};

SONDRIX_TEST_MAIN(DataViewTest)

#include "DataViewTest.moc"
