// Shows the window's boxes after converting in a state worth a picture and saves them:
//   sondrix_batch_shot OUTDIR WORKDIR [SUFFIX]
// Writes demonstration sources into WORKDIR/data (three cruises that convert, one with a faulty
// data record, one that is no station file), converts the first alone for the success box
// (OUTDIR/success-box SUFFIX .png) and the folder as a batch through the window for its list
// (OUTDIR/batch-summary SUFFIX .png). Run with QT_SCALE_FACTOR=2 and SUFFIX @2x for the large
// pictures.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include "BatchSummaryWindow.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "SondrixApplication.h"
#include "SourceGenerator.h"
#include "WindowTexts.h"
#include "sondrix/ConversionRun.h"

namespace {

std::string Cruise(sondrix::gensource::TSourceLayout layout, std::uint64_t seed, int stations) {
  sondrix::gensource::TSourceGenerator generator(
      {.Layout = layout, .LineEnds = sondrix::gensource::TLineEnds::CrLf, .Seed = seed});
  std::string source;
  for (int i = 0; i < stations; ++i)
    generator.AppendStation(source);
  return source;
}

// Columns a..b (1-based) of `line` replaced by `text`, right-aligned and zero-filled in them.
void Put(std::string& line, int first, int last, long value) {
  const auto width = static_cast<std::size_t>(last - first + 1);
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  line.replace(static_cast<std::size_t>(first - 1), width, text.substr(text.size() - width));
}

// A layout-511 cruise along the western shelf in May 2004: `stations` stations from `firstDay`,
// each with a dozen levels.
std::string ShelfCruise(int stations, int firstDay, double offset) {
  const std::string stationTemplate = "0000151113004200013014435N03325E0405120630000000 215";
  const std::string dataTemplate =
      "00002512000000   01642180520000000 642832325 02 05 85 01 012  3712        21";
  std::string out;
  long record = 1;
  for (int s = 0; s < stations; ++s) {
    const double t = s / static_cast<double>(stations);
    const int latMinutes = static_cast<int>((42.4 + offset + 1.6 * t) * 60);
    const int lonMinutes = static_cast<int>((28.1 + offset + 0.9 * t) * 60);
    std::string station = stationTemplate;
    Put(station, 1, 5, record++);
    Put(station, 17, 19, 13 + s);
    Put(station, 22, 23, latMinutes / 60);
    Put(station, 24, 25, latMinutes % 60);
    Put(station, 27, 29, lonMinutes / 60);
    Put(station, 30, 31, lonMinutes % 60);
    Put(station, 37, 38, firstDay + s / 8);
    Put(station, 39, 40, (6 + s * 3) % 24);
    out += station + "\r\n";
    for (int level = 0; level < 12; ++level) {
      std::string row = dataTemplate;
      Put(row, 1, 5, record++);
      Put(row, 15, 18, level * 25);
      out += row + "\r\n";
    }
  }
  return out;
}

bool Write(const QString& path, const std::string& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
}

struct TQuietHost : sondrix::TConversionHost {
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void SetProgressMaxValue(std::int64_t) override {}
  void SetProgressVisible(bool) override {}
  void StepProgress() override {}
  void SetProgressPosition(std::int64_t) override {}
};

}  // namespace

int main(int argc, char* argv[]) {
  using sondrix::gensource::TSourceLayout;
  sondrix::TSondrixApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 3) {
    std::fprintf(stderr, "usage: sondrix_batch_shot OUTDIR WORKDIR [SUFFIX]\n");
    return 2;
  }
  const QDir out(arguments[1]);
  const QDir work(arguments[2]);
  const QString suffix = arguments.size() > 3 ? arguments[3] : QString();
  QDir(work.filePath(QStringLiteral("data"))).removeRecursively();
  QDir(work.filePath(QStringLiteral("converted"))).removeRecursively();
  if (!work.mkpath(QStringLiteral("data")) || !work.mkpath(QStringLiteral("converted"))) return 1;
  const QDir data(work.filePath(QStringLiteral("data")));
  std::string faulty = ShelfCruise(40, 20, 0.3);
  // Another record's type code in a data record a little past the middle.
  const std::size_t line = faulty.find('\n', faulty.size() / 2) + 1;
  faulty.replace(line + 5, 3, "513");
  if (!Write(data.filePath("cruise-0042.dat"), ShelfCruise(64, 3, 0.0)) ||
      !Write(data.filePath("cruise-0043.dat"), ShelfCruise(85, 11, 0.5)) ||
      !Write(data.filePath("cruise-0044.dat"), faulty) ||
      !Write(data.filePath("black-sea-1987.dat"), Cruise(TSourceLayout::Layout31, 87, 120)) ||
      !Write(data.filePath("readme.dat"), "Cruises of the 2004 season, as sent.\r\n")) {
    return 1;
  }

  // The success box of the first cruise converted alone, as the window shows it.
  sondrix::TConversionRun run;
  TQuietHost host;
  const QString target = work.filePath(QStringLiteral("converted/cruise-0042.txt"));
  const sondrix::TRunOutcome outcome =
      run.Run(QFile::encodeName(data.filePath("cruise-0042.dat")).toStdString(),
              QFile::encodeName(target).toStdString(), sondrix::Layout511Index, host);
  sondrix::TMessageDialog box(sondrix::MessageCaption(sondrix::TMessageKind::Information),
                              sondrix::TWindowTexts::OutcomeBoxText(outcome),
                              sondrix::MessageIcon(sondrix::TMessageKind::Information),
                              sondrix::TMessageButtons::OkOpen);
  box.show();

  sondrix::TWindowEnvironment environment;
  environment.ReadUserFormats = [] { return sondrix::TUserFormats{"."}; };
  environment.Clock = [] { return sondrix::TMomentText{"12.05.2004", "14:03:27", false}; };
  // Nothing is asked in this batch; a box would be answered at once.
  environment.ShowMessageBox = [](QWidget*, std::string_view, sondrix::TMessageKind,
                                  sondrix::TMessageButtons) { return sondrix::TMessageAnswer::No; };
  sondrix::TMainWindow form(environment);
  form.findChild<QLineEdit*>(QStringLiteral("TargetPathEdit"))
      ->setText(work.filePath(QStringLiteral("converted")));
  QFile::remove(target);
  form.show();
  // The batch runs on its own thread; its list is taken once it is shown.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &form, [&] {
    auto* summary = form.findChild<sondrix::TBatchSummaryWindow*>();
    if (form.RunActive() || summary == nullptr || !summary->isVisible()) return;
    poll.stop();
    summary->resize(840, 230);
    auto* entries = summary->findChild<QTreeWidget*>(QStringLiteral("BatchEntries"));
    entries->setCurrentItem(entries->topLevelItem(3));
    QTimer::singleShot(300, &form, [&out, &suffix, summary] {
      summary->grab().save(out.filePath("batch-summary" + suffix + ".png"));
      QApplication::quit();
    });
  });
  QTimer::singleShot(300, &form, [&] {
    box.grab().save(out.filePath("success-box" + suffix + ".png"));
    box.hide();
    form.ConvertBatch({data.path()});
    if (!form.RunActive()) {
      QApplication::exit(1);
      return;
    }
    poll.start(20);
  });
  return QApplication::exec();
}
