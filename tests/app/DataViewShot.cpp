// Shows the data view in a state worth a picture and saves it:
//   sondrix_dataview_shot OUT.png [SOURCE]
// Without a source, a demonstration cruise of layout 511 is written beside OUT.png (a track of
// stations with profiles, one faulty station record and one faulty data record); with --far, one
// of its stations has S for N; with --date-line, the cruise runs east across the 180th meridian
// by the Fiji Islands. Prints the
// time to the first stations on the map and to the full index, in milliseconds, the longest the
// event loop was held meanwhile and the process's peak resident memory.
#include <sys/resource.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "CruiseMap.h"
#include "DataView.h"
#include "SondrixApplication.h"

namespace {

// Columns a..b (1-based) of `line` replaced by `text`, right-aligned in them.
void Put(std::string& line, int first, int last, const std::string& text) {
  const auto width = static_cast<std::size_t>(last - first + 1);
  std::string field = text.size() >= width ? text.substr(text.size() - width)
                                           : std::string(width - text.size(), ' ') + text;
  line.replace(static_cast<std::size_t>(first - 1), width, field);
}

std::string Digits(long value, int width) {
  std::string text = std::to_string(value);
  return text.size() >= static_cast<std::size_t>(width)
             ? text
             : std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

enum class TDemo { Plain, Far, DateLine };

// With Far, one station's latitude says S instead of N, as a slip in the log would.
QByteArray DemoCruise(TDemo demo) {
  const bool far = demo == TDemo::Far;
  const std::string stationTemplate = "0000151105004200013014435N03325E0305120630000000 215";
  const std::string dataTemplate =
      "00002512000000   01642180520000000 642832325 02 05 85 01 012  3712        21";
  constexpr double depths[] = {0, 10, 25, 50, 75, 100, 150, 200, 300, 500, 750, 1000};
  std::string out;
  long record = 1;
  for (int s = 0; s < 36; ++s) {
    const double t = s / 35.0;
    // A loop around the western basin, then east along the shelf break.
    double latitude = 43.2 + 1.1 * std::sin(t * 5.0) - 0.4 * t;
    double longitude = 29.6 + 7.5 * t + 0.6 * std::cos(t * 7.0);
    if (demo == TDemo::DateLine) {
      latitude = -(15.2 + 4.0 * t + 0.7 * std::sin(t * 5.0));
      longitude = 176.0 + 9.0 * t + 0.6 * std::cos(t * 7.0);
    }
    const bool south = latitude < 0;
    const bool west = longitude > 180.0;
    latitude = std::abs(latitude);
    if (west) longitude = 360.0 - longitude;
    const int levels = 4 + (s * 7) % 9;
    std::string station = stationTemplate;
    Put(station, 1, 5, Digits(record++, 5));
    Put(station, 9, 10, Digits(levels + 1, 2));
    Put(station, 17, 19, Digits(13 + s, 3));
    const int latMinutes = static_cast<int>(std::lround(latitude * 60));
    const int lonMinutes = static_cast<int>(std::lround(longitude * 60));
    Put(station, 22, 23, Digits(latMinutes / 60, 2));
    Put(station, 24, 25, Digits(latMinutes % 60, 2));
    Put(station, 27, 29, Digits(lonMinutes / 60, 3));
    Put(station, 30, 31, Digits(lonMinutes % 60, 2));
    station[25] = south ? 'S' : 'N';
    station[31] = west ? 'W' : 'E';
    Put(station, 37, 38, Digits(12 + s / 6, 2));
    Put(station, 39, 40, Digits((6 + s * 5) % 24, 2));
    Put(station, 49, 52, std::to_string(static_cast<int>(depths[levels - 1] * 1.15 + 40)));
    if (s == 22) station[23] = 'x';  // latitude minutes that are no number
    if (far && s == 17) station[25] = 'S';
    out += station + "\r\n";
    for (int l = 0; l < levels; ++l) {
      std::string data = dataTemplate;
      const double depth = depths[l];
      const double temperature =
          8.5 + (16.5 - 0.12 * s) * std::exp(-depth / 30.0) + 0.4 * std::sin(s + depth / 90.0);
      const double salinity = 18.2 + 3.9 * (1 - std::exp(-depth / 180.0)) + 0.05 * (s % 5);
      Put(data, 1, 5, Digits(record++, 5));
      Put(data, 15, 18, std::to_string(static_cast<int>(depth)));
      Put(data, 19, 22, std::to_string(std::lround(temperature * 100)));
      Put(data, 23, 27, std::to_string(std::lround(salinity * 1000)));
      Put(data, 35, 38, std::to_string(std::lround(650 - depth * 0.9 > 0 ? 650 - depth * 0.9 : 0)));
      if (s == 9 && l == 2) data.replace(5, 3, "513");  // another record's type code
      out += data + "\r\n";
    }
  }
  return QByteArray::fromStdString(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  sondrix::TSondrixApplication application(argc, argv);
  // The sources shown are not the user's recent ones: the settings go to a folder of their own.
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: sondrix_dataview_shot OUT.png [SOURCE | --far | --date-line]\n");
    return 2;
  }
  const QString picture = arguments[1];
  const bool far = arguments.size() > 2 && arguments[2] == QStringLiteral("--far");
  const bool dateLine = arguments.size() > 2 && arguments[2] == QStringLiteral("--date-line");
  QString source = arguments.size() > 2 && !far && !dateLine ? arguments[2] : QString();
  const bool demo = source.isEmpty();
  if (demo) {
    source = QFileInfo(picture).absolutePath() + QStringLiteral("/cruise-demo.dat");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(DemoCruise(far ? TDemo::Far : dateLine ? TDemo::DateLine : TDemo::Plain));
  }
  sondrix::TDataView view;
  view.resize(1000, 700);
  view.show();
  // The longest the event loop was held while the view filled: what a user sees as a freeze.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticks;
  ticks.setInterval(2);
  QObject::connect(&ticks, &QTimer::timeout, &view, [&] {
    if (sinceTick.isValid()) longestGap = std::max(longestGap, sinceTick.elapsed());
    sinceTick.start();
  });
  QObject::connect(&view, &sondrix::TDataView::LoadFinished, &view, [&] {
    ticks.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "first stations %lld ms, full index %lld ms, %lld stations, longest event-loop gap "
        "%lld ms, peak memory %ld MB\n",
        static_cast<long long>(view.FirstStationsMs()), static_cast<long long>(view.FullMs()),
        static_cast<long long>(view.Summary().Stations), static_cast<long long>(longestGap),
        usage.ru_maxrss / 1024);
    std::fflush(stdout);
    if (far) {
      view.SelectStations(view.Map->FarStations());
    } else if (demo) {
      view.SelectStations({3, 14, 27});
      view.ParameterChooser->setCurrentIndex(0);
    } else {
      view.SelectStations({0});
    }
    QTimer::singleShot(300, &view, [&] {
      view.grab().save(picture);
      if (demo && !far && !dateLine) {
        view.Tabs->setCurrentIndex(1);
        view.ShowProblem(0);
        QTimer::singleShot(200, &view, [&] {
          QString problems = picture;
          problems.replace(QStringLiteral(".png"), QStringLiteral("-problems.png"));
          view.grab().save(problems);
          QApplication::quit();
        });
      } else {
        QApplication::quit();
      }
    });
  });
  view.OpenSource(source);
  ticks.start();
  return QApplication::exec();
}
