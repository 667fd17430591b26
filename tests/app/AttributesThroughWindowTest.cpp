// The user's NetCDF attributes file as the window's runs read it: into the targets, named in the
// success box and the log, read again for every run, refusing a run when it cannot be used, and
// no concern of a run to the sheet. XDG_CONFIG_HOME is the test program's own folder.
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <string>

#include "AppTestSupport.h"

using namespace sondrix;
using namespace sondrix::test;
using namespace sondrix::test::sources;

namespace {

// Where the window is to look: the file the command line reads by default.
QString AttributesFile() {
  return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/sondrix/netcdf-attributes");
}

void WriteAttributes(const QByteArray& lines) {
  QVERIFY(QDir().mkpath(QFileInfo(AttributesFile()).path()));
  QFile file(AttributesFile());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(lines), lines.size());
}

// A global text attribute of a NetCDF file; none when it has no such attribute.
std::optional<std::string> GlobalText(const QString& path, const char* name) {
  int file = 0;
  if (nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &file) != NC_NOERR)
    return "<no file>";
  std::size_t length = 0;
  std::optional<std::string> text;
  if (nc_inq_attlen(file, NC_GLOBAL, name, &length) == NC_NOERR) {
    text.emplace(length, '\0');
    if (nc_get_att_text(file, NC_GLOBAL, name, text->data()) != NC_NOERR) text = "<unreadable>";
  }
  nc_close(file);
  return text;
}

// The log pane's line for the attributes file, after its date and time.
QString LogLine(const QString& said) {
  return QStringLiteral("12.05.2004 14:03:27- ") + said;
}

const QString S = QStringLiteral("st.dat");
const QString N = QStringLiteral("st.nc");

}  // namespace

class AttributesThroughWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test begins without the user's file, whatever the last one left there.
  void cleanup() {
    const QString path = AttributesFile();
    if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(path);
  }

  // The file's attributes reach the target, a program's own replaced by name; the box and the
  // log say which file it was; an edit before the next run counts in that run.
  void attributesLandInTheTarget() {
    WriteAttributes(
        "# asked by the data centre\n\ninstitution = Example Institute\nlicense=CC-BY-4.0\r\n"
        "title=Cruise 42 of the shelf\n");
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(N));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QCOMPARE(Headline(box.Text), QStringLiteral("Conversion successfully completed"));
    QVERIFY2(box.Text.contains("\nFormat: NetCDF (CF conventions)\nNetCDF attributes from " +
                               AttributesFile() + "\nStations written: 1\n"),
             qPrintable(box.Text));
    const QStringList log = fixture.MemoLines();
    QCOMPARE(log.size(), 3);
    QVERIFY2(log[1].endsWith(" Successfully completed"), qPrintable(log[1]));
    QCOMPARE(log[2], LogLine("NetCDF attributes from " + AttributesFile()));
    QCOMPARE(GlobalText(fixture.Path(N), "institution"), "Example Institute");
    QCOMPARE(GlobalText(fixture.Path(N), "license"), "CC-BY-4.0");
    QCOMPARE(GlobalText(fixture.Path(N), "title"), "Cruise 42 of the shelf");

    WriteAttributes("institution=Another Institute\n");
    fixture.Script->Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{3});
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(GlobalText(fixture.Path(N), "institution"), "Another Institute");
    QCOMPARE(GlobalText(fixture.Path(N), "license"), std::nullopt);
    QVERIFY(GlobalText(fixture.Path(N), "title")->starts_with("Stations of cruise "));
  }

  // No file is no fault: the run converts, and says it found none where it looked.
  void noFileIsFine() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(N));
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const QString said = "No NetCDF attributes file at " + AttributesFile();
    QVERIFY2(fixture.Script->Boxes.front().Text.contains("\n" + said + "\n"),
             qPrintable(fixture.Script->Boxes.front().Text));
    QCOMPARE(fixture.MemoLines().last(), LogLine(said));
    QCOMPARE(GlobalText(fixture.Path(N), "institution"), std::nullopt);
  }

  // A file that is there but cannot be used refuses the run before anything is touched, saying
  // which file and why: no question, no target, an old target as it was, nothing in the log; a
  // batch alike, before its question about the targets that exist.
  void unusableFileRefusesTheRun_data() {
    QTest::addColumn<QString>("kind");  // "lines", "folder", "pipe" or "unreadable"
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("text");  // %F: the file
    const QString badLine = QStringLiteral(
        "The NetCDF attributes file\n%F\nline %1: an attribute needs NAME=VALUE.\nNothing was "
        "written.");
    const QString unreadable = QStringLiteral(
        "The NetCDF attributes file cannot be read:\n%F\nReason: %1.\nNothing was written.");
    QTest::newRow("a line without '='")
        << "lines" << QByteArray("institution=X\n# note\n\nlicense CC-BY-4.0\nproject=Y\n")
        << badLine.arg(4);
    QTest::newRow("a line with no name") << "lines" << QByteArray("  = value\n") << badLine.arg(1);
    QTest::newRow("a folder") << "folder" << QByteArray() << unreadable.arg("it is a folder");
    QTest::newRow("a pipe") << "pipe" << QByteArray() << unreadable.arg("it is no regular file");
    QTest::newRow("no permission to read")
        << "unreadable" << QByteArray("institution=X\n") << unreadable.arg("access is denied");
  }
  void unusableFileRefusesTheRun() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, lines);
    QFETCH(QString, text);
    const QString path = AttributesFile();
    if (kind == "unreadable" && ::geteuid() == 0) QSKIP("the superuser reads any file");
    if (kind == "folder") {
      QVERIFY(QDir().mkpath(path));
    } else if (kind == "pipe") {
      QVERIFY(QDir().mkpath(QFileInfo(path).path()));
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
      WriteAttributes(lines);
      if (kind == "unreadable") QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    text.replace("%F", path);

    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    // Typed, so that the batch below keeps NetCDF as its format.
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path(N));
    TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
    QVERIFY(!form.RunActive());
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(fixture.Script->Boxes.front().Kind, TMessageKind::Error);
    QCOMPARE(fixture.Script->Boxes.front().Text, text);
    QCOMPARE(QDir(fixture.Path("")).entryList(QDir::Files | QDir::Hidden), QStringList{S});
    fixture.Write(N, "old target");
    TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
    QVERIFY(!form.RunActive());
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{2});
    QCOMPARE(fixture.Script->Boxes.back().Text, text);
    QCOMPARE(fixture.Read(N), QByteArray("old target"));

    // A batch into a folder where one target exists: refused before the question about it.
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    fixture.Write("a.dat", Lines({Station511(), Data511()}));
    fixture.Write("b.dat", Lines({Station511(), Data511()}));
    fixture.Write("out/a.nc", "old target");
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    form.ConvertBatch({fixture.Path("a.dat"), fixture.Path("b.dat")});
    QVERIFY(!form.RunActive());
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{3});
    QCOMPARE(fixture.Script->Boxes.back().Text, text);
    QCOMPARE(QDir(fixture.Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.nc"});
    QCOMPARE(fixture.Read("out/a.nc"), QByteArray("old target"));
    QCOMPARE(fixture.MemoLines().size(), 1);
  }

  // A run to the sheet neither reads the file nor mentions it, even one that would refuse a
  // NetCDF run.
  void sheetRunIgnoresTheFile() {
    WriteAttributes("not an attribute\n");
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("st.txt"));
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(Headline(fixture.Script->Boxes.front().Text),
             QStringLiteral("Conversion successfully completed"));
    QVERIFY2(!fixture.Script->Boxes.front().Text.contains("attributes"),
             qPrintable(fixture.Script->Boxes.front().Text));
    QCOMPARE(fixture.MemoLines().size(), 2);
    QVERIFY(fixture.Read("st.txt").endsWith(Row511()));
  }

  // A batch to NetCDF reads the file once, writes it into every target, and names it on one log
  // line after the files' own.
  void batchTakesTheFileIntoEveryTarget() {
    WriteAttributes("institution=Batch Institute\n");
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    fixture.Write("a.dat", Lines({Station511(), Data511()}));
    fixture.Write("b.dat", Lines({Station511("03"), Data511(), Data511()}));
    // The format of a target typed before names the batch's targets.
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path("before.nc"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    form.ConvertBatch({fixture.Path("a.dat"), fixture.Path("b.dat")});
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QCOMPARE(fixture.Script->Unexpected, 0);
    for (const char* target : {"out/a.nc", "out/b.nc"})
      QCOMPARE(GlobalText(fixture.Path(target), "institution"), "Batch Institute");
    const QStringList log = fixture.MemoLines();
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.filter("NetCDF attributes").size(), 1);
    QCOMPARE(log.last(), LogLine("NetCDF attributes from " + AttributesFile()));
  }

  // Under a Russian locale (app.AttributesInRussian): the box, the log line and a refusal.
  void textsSpeakTheLocale() {
    const bool russian = QLocale::system().language() == QLocale::Russian;
    WriteAttributes("institution=X\n");
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(N));
    QVERIFY(ConvertAndWait(form));
    const QString said =
        (russian ? QStringLiteral("Атрибуты NetCDF из ") : "NetCDF attributes from ") +
        AttributesFile();
    QVERIFY2(fixture.Script->Boxes.back().Text.contains("\n" + said + "\n"),
             qPrintable(fixture.Script->Boxes.back().Text));
    QCOMPARE(fixture.MemoLines().last(), LogLine(said));
    WriteAttributes("institution\n");
    TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
    QVERIFY(!form.RunActive());
    QCOMPARE(fixture.Script->Boxes.back().Text,
             (russian ? QStringLiteral("Файл атрибутов NetCDF\n%1\nстрока 1: атрибут "
                                       "пишется как ИМЯ=ЗНАЧЕНИЕ.\nНичего не записано.")
                      : QStringLiteral("The NetCDF attributes file\n%1\nline 1: an attribute "
                                       "needs NAME=VALUE.\nNothing was written."))
                 .arg(AttributesFile()));
  }
};

SONDRIX_TEST_MAIN(AttributesThroughWindowTest)

#include "AttributesThroughWindowTest.moc"
