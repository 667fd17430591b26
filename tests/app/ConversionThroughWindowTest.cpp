// Whole conversions started from the window, with its message boxes answered from a script (and
// a few by keys on the real boxes), its log pane, its LEDs and its sounds.
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <QLabel>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "BatchSummaryWindow.h"
#include "DataView.h"
#include "MessageDialog.h"
#include "SourceGenerator.h"
#include "StopSignals.h"
#include "WindowTexts.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"

using namespace sondrix;
using namespace sondrix::test;
using namespace sondrix::test::sources;

namespace {

// Chooses the source through the picker with the given file type (1: read the layout from the
// file, 2: layout 511, 3: layout 31), and types the target.
void ChoosePaths(TWindowFixture& fixture, const QString& source, int fileType,
                 const QString& target) {
  TMainWindow& form = *fixture.Form;
  TModalScript script(&form);
  script.WorkFileDialog([&](QFileDialog& dialog) {
    dialog.selectNameFilter(dialog.nameFilters().value(fileType - 1));
    ChooseFile(dialog, fixture.Path(source));
  });
  TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
  Part<QLineEdit>(form, "TargetPathEdit")->clear();
  QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path(target));
}

// Holds the window's run on its thread at a step at or past `position` of its first file.
void HoldRunAt(TWindowFixture& fixture, TRunHold& hold) {
  fixture.Environment->WhileRunSteps = [&hold](std::size_t file, std::int64_t position) {
    hold.Step(file, position);
  };
}

// Every control that starts something, tried during a run: none may do anything.
void TryControls(TMainWindow& form) {
  emit Part<TImageButton>(form, "ConvertButton")->Click();
  emit Part<TImageButton>(form, "AboutButton")->Click();
  emit Part<TImageButton>(form, "SourceButton")->Click();
  QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), "typed");
  QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), "typed");
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile("/elsewhere/dropped.dat")});
  QLineEdit* source = Part<QLineEdit>(form, "SourcePathEdit");
  const QPoint middle = source->rect().center();
  QDragEnterEvent enter(middle, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(source, &enter);
  QDropEvent drop(middle, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(source, &drop);
}

// Starts a run and waits until it is held mid-walk with the LEDs on their way; false when it
// never gets there.
bool StartHeld(TMainWindow& form, TRunHold& hold) {
  TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
  if (!hold.WaitUntilHeld()) return false;
  auto* leds = Part<TLedIndicator>(form, "ProgressLeds");
  return QTest::qWaitFor([leds] { return leds->isVisible() && leds->Position() > 0; }, 5000);
}

// A layout-511 station record with its own position ("4510S", "01230E"), date ("990801") and time
// ("2310"), announcing `count` - 1 data records.
QByteArray Station511At(const char* count, const char* latitude, const char* longitude,
                        const char* date, const char* time) {
  QByteArray record = Station511(count);
  record.replace(21, 5, latitude);
  record.replace(26, 6, longitude);
  record.replace(32, 6, date);
  record.replace(38, 4, time);
  return record;
}

// Drops the paths on the control as the platform delivers a drop, and reports whether it was
// taken.
bool DropPaths(QWidget* on, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPoint middle = on->rect().center();
  QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(on, &enter);
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(on, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

// The target the engine writes of a source on its own, for comparison.
QByteArray ConvertedAlone(const QString& source, int layoutIndex, const QString& target) {
  struct TQuietHost : TConversionHost {
    bool ConfirmOverwrite(const std::string&) override { return true; }
    void SetProgressMaxValue(std::int64_t) override {}
    void SetProgressVisible(bool) override {}
    void StepProgress() override {}
    void SetProgressPosition(std::int64_t) override {}
  } host;
  TConversionRun run;
  run.Run(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
          layoutIndex, host);
  QFile file(target);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whole stations of varied content, at least `bytes` of them: their NetCDF target is not much
// smaller than the source, as one of repeated rows would be.
QByteArray GeneratedSource(std::size_t bytes) {
  gensource::TSourceGenerator generator({.CutInsideFields = false});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return QByteArray::fromStdString(source);
}

const QString S = QStringLiteral("st.dat");
const QString T = QStringLiteral("st.txt");

}  // namespace

class ConversionThroughWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void outcomes_data() {
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logTail");  // after the date and time; empty: no log line
    QTest::addColumn<bool>("indicatorShownDuringBox");
    QTest::addColumn<qint64>("positionDuringBox");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray l511 = Station511(), d511 = Data511();
    QTest::newRow("511 success") << 1 << Lines({l511, d511}) << "Information"
                                 << "Conversion successfully completed"
                                 << "- Conversion FROM %S TO %T Successfully completed" << true
                                 << qint64{2} << QByteArrayList{Row511()};
    QTest::newRow("511 success, 5 lines: the first row fills the LEDs")
        << 1 << Lines({Station511("05"), d511, d511, d511, d511}) << "Information"
        << "Conversion successfully completed"
        << "- Conversion FROM %S TO %T Successfully completed" << true << qint64{5}
        << QByteArrayList{Row511(), Row511(), Row511(), Row511()};
    QTest::newRow("511 wrong format past the end")
        << 1 << Lines({Station511("03"), d511}) << "Error"
        << "Wrong file format.\nLine No 3 of\n%S\ndata record: more data records announced than "
           "follow: the station record of line 1 announces 2, 1 follow before the source "
           "ends\nThe stations before line 3 were kept in a complete file at\n%T"
        << ": Wrong file format. File: %S Line No: 3" << false << qint64{0}
        << QByteArrayList{Row511()};
    const QString unknown511 =
        "Unknown file format:\n%S\nIts first line is not a layout-511 "
        "station record.\nNo target file was left at\n%T";
    QTest::newRow("511 unknown format")
        << 1 << Lines({"not a station"}) << "Warning" << unknown511 << "- Unknown file format: %S"
        << false << qint64{0} << QByteArrayList{};
    QTest::newRow("511 empty source")
        << 1 << QByteArray() << "Warning" << unknown511 << "- Unknown file format: %S" << false
        << qint64{0} << QByteArrayList{};
    // Layout 31 speaks the user's language too, English here, and writes its log lines.
    QTest::newRow("31 success") << 3 << Lines({Station31(), Data31(1), Data31(2)}) << "Information"
                                << "Conversion successfully completed"
                                << "- Conversion FROM %S TO %T Successfully completed" << true
                                << qint64{3} << QByteArrayList{Row31(1), Row31(2)};
    QTest::newRow("31 wrong format")
        << 3 << Lines({Station31("   3"), Data31(1), Data31(2)}) << "Error"
        << "Wrong file format.\nLine No 4 of\n%S\ndata record: more data records announced than "
           "follow: the station record of line 1 announces 3, 2 follow before the source "
           "ends\nThe stations before line 4 were kept in a complete file at\n%T"
        << ": Wrong file format. File: %S Line No: 4" << false << qint64{0}
        << QByteArrayList{Row31(1), Row31(2)};
    QTest::newRow("31 unknown format: a layout-511 source")
        << 3 << Lines({l511, d511}) << "Warning"
        << "Unknown file format:\n%S\nIts first line is not a layout-31 station "
           "record.\nNo target file was left at\n%T"
        << "- Unknown file format: %S" << false << qint64{0} << QByteArrayList{};
  }

  void outcomes() {
    QFETCH(int, fileType);
    QFETCH(QByteArray, source);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, logTail);
    QFETCH(bool, indicatorShownDuringBox);
    QFETCH(qint64, positionDuringBox);
    QFETCH(QByteArrayList, rows);

    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, source);
    ChoosePaths(fixture, S, fileType, T);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));

    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QCOMPARE(box.Caption, caption);
    QCOMPARE(Headline(box.Text),
             QString(text).replace("%S", fixture.Path(S)).replace("%T", fixture.Path(T)));
    // The success box also offers the target's folder and the target.
    const bool converted = box.Text.startsWith(QStringLiteral("Conversion successfully"));
    const QStringList buttons =
        converted ? QStringList{"Open &folder", "Open &target", "OK"} : QStringList{"OK"};
    QCOMPARE(box.Buttons, buttons);
    QCOMPARE(box.IndicatorVisible, indicatorShownDuringBox);
    QCOMPARE(box.IndicatorPosition, positionDuringBox);
    QCOMPARE(box.IndicatorMaxValue, qint64(source.count('\n')));

    QVERIFY(!Part<TLedIndicator>(form, "ProgressLeds")->isVisible());
    QCOMPARE(Part<TLedIndicator>(form, "ProgressLeds")->Position(), qint64{0});

    QStringList expectedLog{"Log: Started 12.05.2004 14:03:27"};
    if (!logTail.isEmpty()) {
      QString tail = logTail;
      tail.replace("%S", fixture.Path(S)).replace("%T", fixture.Path(T));
      expectedLog << "12.05.2004 14:03:27" + tail;
    }
    QCOMPARE(fixture.MemoLines(), expectedLog);

    QByteArrayList written = fixture.Read(T).split('\n');
    written.removeLast();  // after the last line end
    if (rows.isEmpty()) {
      QCOMPARE(fixture.Read(T), QByteArray());
    } else {
      QCOMPARE(written.size(), rows.size() + 1);  // header row first
      for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(written[i + 1] + '\n', rows[i]);
    }
  }

  void emptyPaths_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("both empty") << ""
                                << "";
    QTest::newRow("no target") << "x.dat"
                               << "";
    QTest::newRow("no source") << ""
                               << "x.txt";
  }

  void emptyPaths() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    Part<QLineEdit>(form, "SourcePathEdit")
        ->setText(source.isEmpty() ? source : fixture.Path(source));
    Part<QLineEdit>(form, "TargetPathEdit")
        ->setText(target.isEmpty() ? target : fixture.Path(target));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QCOMPARE(box.Kind, TMessageKind::Error);
    QCOMPARE(box.Text, QStringLiteral("Specify source and target filenames."));
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(fixture.MemoLines().size(), 1);
  }

  // A name holding a line break, set in the window's boxes: the box shows it as it is, the log
  // pane keeps one line for the run, with the break escaped.
  void nameWithALineBreakStaysOneLogLine() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QString source = QStringLiteral("st.dat\nx: Conversion successfully completed");
    fixture.Write(source, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(source));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QVERIFY(fixture.Script->Boxes.front().Text.startsWith("Conversion successfully completed"));
    const QStringList lines = fixture.MemoLines();
    QCOMPARE(lines.size(), 2);
    const QString shown = QString(fixture.Path(source)).replace("\n", "\\n");
    QVERIFY2(lines[1].contains("- Conversion FROM " + shown + " TO "), qPrintable(lines[1]));
  }

  // The real question box, answered by keys and clicks as a user would.
  void overwriteQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("Enter answers No") << int(TBoxAnswer::Enter) << false;
    QTest::newRow("Yes clicked") << int(TBoxAnswer::ClickYes) << true;
    QTest::newRow("Esc answers No") << int(TBoxAnswer::Escape) << false;
    QTest::newRow("No clicked") << int(TBoxAnswer::ClickNo) << false;
    QTest::newRow("closed without an answer counts as No") << int(TBoxAnswer::CloseWindow) << false;
  }

  void overwriteQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, overwrites);
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    fixture.Write(T, "old content");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(static_cast<TBoxAnswer>(answer));
    if (overwrites) script.AnswerBox(TBoxAnswer::Enter);
    QVERIFY(ConvertAndWait(form));

    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    const TSeenBox& question = script.Boxes.front();
    QCOMPARE(question.Caption, QStringLiteral("Confirm"));
    QCOMPARE(question.Icon, QMessageBox::Question);
    QCOMPARE(question.Text, "The target file already exists:\n" + fixture.Path(T) +
                                "\nIts data will be lost. Replace it?");
    QCOMPARE(question.Buttons, (QStringList{"&Yes", "&No"}));
    QCOMPARE(question.DefaultButton, QStringLiteral("&No"));
    QCOMPARE(question.EscapeButton, QStringLiteral("&No"));
    if (overwrites) {
      QCOMPARE(script.Boxes.size(), std::size_t{2});
      QCOMPARE(Headline(script.Boxes[1].Text), QStringLiteral("Conversion successfully completed"));
      QVERIFY(fixture.Read(T).endsWith(Row511()));
    } else {
      QCOMPARE(script.Boxes.size(), std::size_t{1});
      QCOMPARE(fixture.Read(T), QByteArray("old content"));
      QCOMPARE(fixture.MemoLines().size(), 1);
    }
  }

  // A NetCDF target's box also counts the fields read with blanks after their digits as zeros.
  void successBoxCountsBlanksReadAsZeros() {
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    QByteArray data = Data511();
    data.replace(18, 4, "152 ");
    fixture.Write(S, Lines({Station511("03"), Data511(), data}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(QStringLiteral("st.nc")));
    TModalScript script(&form);
    script.WorkBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    QVERIFY(ConvertAndWait(form));
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, QStringLiteral("Information"));
    // The box names the file and its format: the sheet's box and this one looked alike.
    QVERIFY2(box.Text.contains("\n\nTarget: " + fixture.Path("st.nc") +
                               "\nFormat: NetCDF (CF conventions)\n"),
             qPrintable(box.Text));
    QVERIFY2(
        box.Text.endsWith(QStringLiteral("\n1 field with blanks after its digits, read as zeros")),
        qPrintable(box.Text));
  }

  // The success box says what the target holds, and opens its folder or the target itself with
  // the keyboard alone; OK (Enter) opens nothing.
  void successBoxSaysWhatWasWritten_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");  // "folder", "target" or nothing
    QTest::newRow("Enter: OK") << int(Qt::Key_Return) << QString();
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QString();
    // The buttons' mnemonics: the box takes the letter alone too, as Qt's boxes do.
    QTest::newRow("F: the folder") << int(Qt::Key_F) << QStringLiteral("folder");
    QTest::newRow("T: the target") << int(Qt::Key_T) << QStringLiteral("target");
  }

  void successBoxSaysWhatWasWritten() {
    QFETCH(int, key);
    QFETCH(QString, opened);
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    // Three stations, the last without levels: it counts as a station though the sheet has no
    // row of it, and its date and position widen the extents.
    fixture.Write(
        S, Lines({Station511(), Data511(), Station511At("03", "4510S", "01230E", "990801", "2310"),
                  Data511(), Data511(), Station511At("01", "0000N", "000000", "000101", "0000")}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TModalScript script(&form);
    script.WorkBox([key](QMessageBox& box) { QTest::keyClick(&box, static_cast<Qt::Key>(key)); });
    QVERIFY(ConvertAndWait(form));

    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, QStringLiteral("Information"));
    QCOMPARE(box.Text, QStringLiteral("Conversion successfully completed\n\n"
                                      "Target: ") +
                           fixture.Path(T) +
                           QStringLiteral("\n"
                                          "Format: ODV spreadsheet\n"
                                          "Stations written: 3\n"
                                          "Rows written: 3\n"
                                          "Dates: 1999-07-15 08:45 to 2000-01-01 00:00\n"
                                          "Latitude: -45.167 to 44.333 (north positive)\n"
                                          "Longitude: -34.250 to 12.500 (east positive)"));
    QStringList buttons = box.Buttons;
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"OK", "Open &folder", "Open &target"}));
    QCOMPARE(box.DefaultButton, QStringLiteral("OK"));
    QCOMPARE(box.EscapeButton, QStringLiteral("OK"));
    QCOMPARE(fixture.Read(T).count('\n'), 4);  // the header and three rows
    std::vector<QUrl> expected;
    if (opened == QStringLiteral("folder"))
      expected.push_back(QUrl::fromLocalFile(QFileInfo(fixture.Path(T)).absolutePath()));
    if (opened == QStringLiteral("target"))
      expected.push_back(QUrl::fromLocalFile(fixture.Path(T)));
    QCOMPARE(*fixture.OpenedUrls, expected);
    // The window is back for the next run.
    QVERIFY(Part<TImageButton>(form, "ConvertButton")->isEnabled());
  }

  // A desktop that cannot open the target says so in a box, instead of nothing happening.
  void targetTheDesktopCannotOpenIsReported() {
    TWindowFixture fixture(TBoxes::Scripted);
    TMainWindow& form = *fixture.Form;
    *fixture.DesktopOpens = false;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    fixture.Script->Answers = {TMessageAnswer::OpenTarget, TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));

    QTRY_COMPARE(fixture.Script->Boxes.size(), std::size_t{2});
    const TSeenBox& refusal = fixture.Script->Boxes.back();
    QCOMPARE(refusal.Kind, TMessageKind::Warning);
    QCOMPARE(refusal.Text,
             "The desktop could not open\n" + fixture.Path(T) + "\nIt may have no program for it.");
  }

  // Several files dropped, or their folder, convert in turn into the target folder: one question
  // for the targets that exist, the faulty files listed with their outcomes, the other targets
  // as each file converted alone gives them, and an entry opens its file in the data view.
  void droppedBatch_data() {
    QTest::addColumn<QString>("on");
    QTest::addColumn<bool>("folder");
    QTest::newRow("files on the window") << "MainWindow" << false;
    QTest::newRow("files on the source box") << "SourcePathEdit" << false;
    QTest::newRow("files on the target box") << "TargetPathEdit" << false;
    QTest::newRow("their folder on the window") << "MainWindow" << true;
  }

  void droppedBatch() {
    QFETCH(QString, on);
    QFETCH(bool, folder);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("in"));
    QVERIFY(QDir(fixture.Path("")).mkpath("out/e.txt"));  // a target that is a folder
    QVERIFY(QDir(fixture.Path("")).mkpath("alone"));
    const QByteArray good511 =
        Lines({Station511("03"), Data511(), Data511(),
               Station511At("02", "4510S", "01230E", "990801", "2310"), Data511()});
    const QList<std::pair<QString, QByteArray>> files{
        {"a.dat", Lines({Station511("03"), Data511(), Data511()})},
        {"b.dat", Lines({Station31(), Data31(1), Data31(2)})},
        {"c.dat", Lines({Station511(), Data511(), Station511("03"), Data511()})},
        {"d.dat", Lines({"no station"})},
        {"e.dat", good511},
        {"f.DAT", good511},
    };
    QStringList dropped;
    for (const auto& [name, bytes] : files) {
      fixture.Write("in/" + name, bytes);
      dropped << fixture.Path("in/" + name);
    }
    // Not a source: a folder gives only its TGM-3M files.
    fixture.Write("in/notes.txt", "notes");
    if (folder) dropped = QStringList{fixture.Path("in")};
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    fixture.Script->Answers = {TMessageAnswer::Yes};
    const qsizetype logLines = fixture.MemoLines().size();

    QWidget* target = on == "MainWindow" ? &form : form.findChild<QWidget*>(on);
    QVERIFY(DropPaths(target, dropped));
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());

    // The one question, for e.txt, which exists.
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(fixture.Script->Boxes.front().Text, "1 of the target files already exists in\n" +
                                                     fixture.Path("out") +
                                                     "\nIts data will be lost. Replace it?");
    QCOMPARE(fixture.Script->Boxes.front().DefaultButton, QStringLiteral("&No"));
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");

    const QStringList expected{
        "converted: 1 station, 2 rows",
        "converted: 1 station, 2 rows",
        "wrong format at line 5; the stations before it were kept",
        "unknown format: the first line is not a layout-511 station record; nothing written",
        "I/O failure: the target is a folder; no target was written",
        "converted: 2 stations, 3 rows",
    };
    QCOMPARE(entries.topLevelItemCount(), int(expected.size()));
    for (int i = 0; i < entries.topLevelItemCount(); ++i) {
      QCOMPARE(entries.topLevelItem(i)->text(0), fixture.Path("in/" + files[i].first));
      QCOMPARE(entries.topLevelItem(i)->text(1), expected[i]);
    }
    QCOMPARE(Part<QLabel>(form, "BatchHeading")->text(),
             "3 of 6 files converted into\n" + fixture.Path("out"));
    // Every target as the engine writes it alone, the rows before the wrong line too; nothing
    // of the unknown one, and the folder in e's place untouched.
    const QList<std::pair<QString, int>> written{
        {"a", Layout511Index}, {"b", Layout31Index}, {"c", Layout511Index}, {"f", Layout511Index}};
    for (const auto& [stem, layout] : written) {
      const QByteArray alone =
          ConvertedAlone(fixture.Path("in/" + stem + (stem == "f" ? ".DAT" : ".dat")), layout,
                         fixture.Path("alone/" + stem + ".txt"));
      QVERIFY(!alone.isEmpty());
      QCOMPARE(fixture.Read("out/" + stem + ".txt"), alone);
    }
    QVERIFY(!QFileInfo::exists(fixture.Path("out/d.txt")));
    QVERIFY(QFileInfo(fixture.Path("out/e.txt")).isDir());
    QVERIFY(!QFileInfo::exists(fixture.Path("out/notes.txt")));
    // A log line a file; the window free again, the LEDs hidden.
    QCOMPARE(fixture.MemoLines().size(), logLines + 6);
    QVERIFY(Part<TImageButton>(form, "ConvertButton")->isEnabled());
    QVERIFY(!Part<TLedIndicator>(form, "ProgressLeds")->isVisible());

    // The keyboard alone: the list has the focus; Down and Enter open the wrong file's source.
    QCOMPARE(entries.currentItem(), entries.topLevelItem(0));
    entries.setFocus();
    QTest::keyClick(&entries, Qt::Key_Down);
    QTest::keyClick(&entries, Qt::Key_Down);
    QTest::keyClick(&entries, Qt::Key_Return);
    QVERIFY(Part<TDataView>(form, "DataView") != nullptr);
    QCOMPARE(Part<TDataView>(form, "DataView")->SourcePath(), fixture.Path("in/c.dat"));
    // Tab goes on to Close, which Space presses; Esc in the list closes it too.
    QTest::keyClick(&entries, Qt::Key_Tab);
    QCOMPARE(Part<TBatchSummaryWindow>(form, "BatchSummary")->focusWidget(),
             Part<QPushButton>(form, "BatchCloseButton"));
    QCOMPARE(entries.accessibleName(), QStringLiteral("Converted files"));
    QTest::keyClick(&entries, Qt::Key_Escape);
    QVERIFY(!Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    Part<TBatchSummaryWindow>(form, "BatchSummary")->show();
    QTest::keyClick(Part<QPushButton>(form, "BatchCloseButton"), Qt::Key_Space);
    QVERIFY(!Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
  }

  // One row of LEDs over the whole batch: it never falls back between files, and each file
  // starts where the ones before it end, by size. Stop ends the file under way (its target
  // removed) and the files after it are not converted.
  void batchProgressAndStop_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("to the end") << false;
    QTest::newRow("stopped in the first file") << true;
  }

  void batchProgressAndStop() {
    QFETCH(bool, stop);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    QStringList sources;
    for (const char* name : {"p1.dat", "p2.dat", "p3.dat"}) {
      fixture.Write(name, Many511(300));
      sources << fixture.Path(name);
    }
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    // Held at the first step of each file, so that every file gives samples and a stop comes
    // in the first one.
    std::array<TRunHold, 3> holds{TRunHold(1, 0), TRunHold(1, 1), TRunHold(1, 2)};
    fixture.Environment->WhileRunSteps = [&holds](std::size_t file, std::int64_t position) {
      for (TRunHold& hold : holds)
        hold.Step(file, position);
    };
    std::vector<double> shares;
    QStringList hints;
    QTimer sampler;
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, &form, [&] {
      if (!form.RunActive() || Part<TLedIndicator>(form, "ProgressLeds")->MaxValue() <= 0) return;
      shares.push_back(static_cast<double>(Part<TLedIndicator>(form, "ProgressLeds")->Position()) /
                       static_cast<double>(Part<TLedIndicator>(form, "ProgressLeds")->MaxValue()));
      hints << Part<TLedIndicator>(form, "ProgressLeds")->toolTip();
      if (stop && Part<QPushButton>(form, "StopButton")->isEnabled())
        QTest::mouseClick(Part<QPushButton>(form, "StopButton"), Qt::LeftButton);
    });
    sampler.start();
    QVERIFY(DropPaths(&form, sources));
    if (stop) {
      // Stop is pressed while the first file is held at its first step, or before it.
      QTRY_VERIFY(!Part<QPushButton>(form, "StopButton")->isEnabled());
      holds[0].Release();
    }
    for (TRunHold& hold : holds) {
      if (stop) break;
      QVERIFY(hold.WaitUntilHeld());
      // The window draws the held share meanwhile.
      QTest::qWait(60);
      hold.Release();
    }
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    sampler.stop();

    QVERIFY(!shares.empty());
    QVERIFY(std::is_sorted(shares.begin(), shares.end()));
    QVERIFY2(hints.last().endsWith(QLatin1String("of the files converted")),
             qPrintable(hints.last()));
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    QCOMPARE(entries.topLevelItemCount(), 3);
    if (stop) {
      QCOMPARE(entries.topLevelItem(0)->text(1), QStringLiteral("stopped: not written"));
      for (int i : {1, 2}) {
        QCOMPARE(entries.topLevelItem(i)->text(1),
                 QStringLiteral("not converted: the batch was stopped"));
      }
      QCOMPARE(QDir(fixture.Path("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
               QStringList());
      return;
    }
    // The second and third files start a third and two thirds of the way.
    const auto sampledNear = [&shares](double share) {
      return std::any_of(shares.begin(), shares.end(),
                         [share](double s) { return s >= share - 0.01 && s <= share + 0.05; });
    };
    QVERIFY(sampledNear(1.0 / 3.0));
    QVERIFY(sampledNear(2.0 / 3.0));
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(entries.topLevelItem(i)->text(1),
               QStringLiteral("converted: 300 stations, 29400 rows"));
    }
  }

  // Several files chosen in the source dialog are a batch too, with the layout its file type
  // fixes; the source box keeps what it held.
  void batchFromTheSourceDialog() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    fixture.Write("x.dat", Lines({Station31(), Data31(1), Data31(2)}));
    fixture.Write("y.dat", Lines({Station31(), Data31(1), Data31(2)}));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    TModalScript script(&form);
    script.WorkFileDialog([&fixture](QFileDialog& dialog) {
      dialog.setDirectory(fixture.Path(""));
      dialog.selectNameFilter(QStringLiteral("TGM-3M layout 31 files (*.dat)"));
      ChooseFile(dialog, QStringLiteral("\"x.dat\" \"y.dat\""));
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QVERIFY(script.AllStepsDone());
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    QCOMPARE(entries.topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i)
      QCOMPARE(entries.topLevelItem(i)->text(1), QStringLiteral("converted: 1 station, 2 rows"));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), QString());
    QVERIFY(QFileInfo::exists(fixture.Path("out/x.txt")));
    QVERIFY(QFileInfo::exists(fixture.Path("out/y.txt")));
  }

  // A folder, dropped or chosen with the source dialog's folder button, converts its whole tree
  // as `sondrix-convert -r` does: each TGM-3M file into the same relative path under the target
  // folder, the names of each folder in byte order, no link below it followed, and a link in
  // the target tree never written through.
  void folderTreeConverts_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("dropped on the window") << true;
    QTest::newRow("chosen in the source dialog") << false;
  }

  void folderTreeConverts() {
    QFETCH(bool, dropped);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QByteArray good = Lines({Station511(), Data511()});
    for (const char* folder : {"tree/a/b", "tree/c", "elsewhere", "out", "outside"})
      QVERIFY(QDir(fixture.Path("")).mkpath(folder));
    for (const char* name : {"tree/B.dat", "tree/a.dat", "tree/a/x.dat", "tree/a/b/y.DAT",
                             "tree/c/z.dat", "elsewhere/linked.dat"})
      fixture.Write(name, good);
    fixture.Write("tree/a/skip.Dat", good);  // neither *.dat nor *.DAT
    fixture.Write("tree/notes.txt", "notes");
    QVERIFY(QFile::link(fixture.Path("elsewhere"), fixture.Path("tree/link")));
    // The target tree's c is a link out of it: c/z.dat is refused, nothing lands outside.
    QVERIFY(QFile::link(fixture.Path("outside"), fixture.Path("out/c")));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    TModalScript script(&form);
    if (dropped) {
      QVERIFY(DropPaths(&form, {fixture.Path("tree")}));
    } else {
      script.WorkFileDialog([&fixture](QFileDialog& dialog) {
        dialog.setDirectory(fixture.Path(""));
        dialog.selectFile(QStringLiteral("tree"));
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("FolderButton"));
        QVERIFY(button != nullptr && button->isVisible());
        button->click();
      });
      TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
      QVERIFY(script.AllStepsDone());
    }
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    const QStringList order{"tree/B.dat", "tree/a/b/y.DAT", "tree/a/x.dat", "tree/a.dat",
                            "tree/c/z.dat"};
    QCOMPARE(entries.topLevelItemCount(), order.size());
    for (int i = 0; i < order.size(); ++i)
      QCOMPARE(entries.topLevelItem(i)->text(0), fixture.Path(order[i]));
    QVERIFY(QDir(fixture.Path("")).mkpath("alone"));
    const QByteArray alone =
        ConvertedAlone(fixture.Path("tree/a.dat"), Layout511Index, fixture.Path("alone/a.txt"));
    QVERIFY(!alone.isEmpty());
    for (const char* target : {"out/B.txt", "out/a/b/y.txt", "out/a/x.txt", "out/a.txt"})
      QCOMPARE(fixture.Read(target), alone);
    QVERIFY(entries.topLevelItem(4)->text(1).startsWith(QStringLiteral("I/O failure")));
    QVERIFY(QDir(fixture.Path("outside")).isEmpty());
    QVERIFY(!QFileInfo::exists(fixture.Path("out/link")));
  }

  // Files named on the command line, as the desktop names several opened together: one fills
  // the source box, several or a folder are a batch with its list.
  void filesFromTheCommandLine_data() {
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("converted");  // -1: no batch, the source box filled
    QTest::newRow("one file") << QStringList{"x.dat"} << -1;
    QTest::newRow("two files") << QStringList{"x.dat", "y.dat"} << 2;
    QTest::newRow("a folder") << QStringList{"in"} << 1;
  }

  void filesFromTheCommandLine() {
    QFETCH(QStringList, named);
    QFETCH(int, converted);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("in"));
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    for (const char* name : {"x.dat", "y.dat", "in/z.dat"})
      fixture.Write(name, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    QStringList paths;
    for (const QString& name : named)
      paths << fixture.Path(name);
    form.OpenSources(paths);
    if (converted < 0) {
      QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), fixture.Path("x.dat"));
      QTest::qWait(50);
      QVERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") == nullptr);
      return;
    }
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QCOMPARE(Part<QTreeWidget>(form, "BatchEntries")->topLevelItemCount(), converted);
    QVERIFY(Part<QLabel>(form, "BatchHeading")
                ->text()
                .startsWith(QStringLiteral("%1 of %1 files converted").arg(converted)));
  }

  // Without a folder in the target box the window asks for one, which then fills the box; the
  // target format kept from before (NetCDF) names the targets.
  void batchAsksForTheFolder() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("chosen"));
    fixture.Write("x.dat", Lines({Station511(), Data511()}));
    fixture.Write("y.dat", Lines({Station511(), Data511()}));
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path("before.nc"));
    TModalScript script(&form);
    QString title;
    script.WorkFileDialog([&](QFileDialog& dialog) {
      title = dialog.windowTitle();
      QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
      ChooseFile(dialog, fixture.Path("chosen"));
    });
    QVERIFY(DropPaths(&form, {fixture.Path("x.dat"), fixture.Path("y.dat")}));
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QVERIFY(script.AllStepsDone());
    QCOMPARE(title, QStringLiteral("Choose the folder for the target files"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("chosen"));
    QVERIFY(QFileInfo::exists(fixture.Path("chosen/x.nc")));
    QVERIFY(QFileInfo::exists(fixture.Path("chosen/y.nc")));
    // The folder in the box keeps the format for the next proposals.
    Part<QLineEdit>(form, "TargetPathEdit")->clear();
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), fixture.Path("x.dat"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("x.nc"));
  }

  // The batch's list and the success box's account in Russian.
  void russianBatchAndSummary() {
    QVERIFY(InstallWindowTranslation(QLocale(QLocale::Russian, QLocale::Russia)));
    const auto restoreEnglish = qScopeGuard([] { InstallWindowTranslation(QLocale::system()); });
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    fixture.Write("x.dat", Lines({Station511(), Data511()}));
    fixture.Write("y.dat", Lines({"no station"}));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    QVERIFY(DropPaths(&form, {fixture.Path("x.dat"), fixture.Path("y.dat")}));
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    QCOMPARE(entries.topLevelItem(0)->text(1), QStringLiteral("преобразован: 1 станция, 1 строка"));
    QVERIFY(entries.topLevelItem(1)->text(1).startsWith(QStringLiteral("неизвестный формат")));
    QVERIFY(Part<QLabel>(form, "BatchHeading")
                ->text()
                .startsWith(QStringLiteral("Преобразовано файлов")));
    QCOMPARE(entries.headerItem()->text(1), QStringLiteral("Результат"));

    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path("x.dat"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("x.txt"));
    QVERIFY(ConvertAndWait(form));
    const TSeenBox& box = fixture.Script->Boxes.back();
    QCOMPARE(box.Text.section(QLatin1Char('\n'), 2),
             QStringLiteral("Выходной файл: ") + fixture.Path("x.txt") +
                 QStringLiteral("\nФормат: таблица ODV\n"
                                "Записано станций: 1\n"
                                "Записано строк: 1\n"
                                "Даты: с 1999-07-15 08:45 по 1999-07-15 08:45\n"
                                "Широта: от 44.333 до 44.333 (северная положительна)\n"
                                "Долгота: от -34.250 до -34.250 (восточная положительна)"));

    // The log pane in Russian too, each line after its time.
    const QStringList lines = fixture.MemoLines();
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith(QStringLiteral("Журнал: начат ")), qPrintable(lines[0]));
    const QStringList ends{"- Преобразование ИЗ " + fixture.Path("x.dat") + " В " +
                               fixture.Path("out/x.txt") + " успешно завершено",
                           "- Неизвестный формат файла: " + fixture.Path("y.dat"),
                           "- Преобразование ИЗ " + fixture.Path("x.dat") + " В " +
                               fixture.Path("x.txt") + " успешно завершено"};
    for (int i = 0; i < ends.size(); ++i)
      QVERIFY2(lines[i + 1].endsWith(ends[i]), qPrintable(lines[i + 1]));
  }

  // A folder of 200 files from one drop: every file listed, in name order, each target there.
  void folderOfTwoHundredFiles() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("cruises"));
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    for (int i = 0; i < 200; ++i) {
      fixture.Write(QStringLiteral("cruises/st%1.dat").arg(i, 3, 10, QLatin1Char('0')),
                    i == 117 ? Lines({"no station"}) : Lines({Station511(), Data511()}));
    }
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    QVERIFY(DropPaths(&form, {fixture.Path("cruises")}));
    QTRY_VERIFY_WITH_TIMEOUT(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                                 Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible(),
                             60000);
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    QCOMPARE(entries.topLevelItemCount(), 200);
    QCOMPARE(Part<QLabel>(form, "BatchHeading")->text(),
             "199 of 200 files converted into\n" + fixture.Path("out"));
    for (int i = 0; i < 200; ++i) {
      const QString name = QStringLiteral("st%1").arg(i, 3, 10, QLatin1Char('0'));
      QCOMPARE(entries.topLevelItem(i)->text(0), fixture.Path("cruises/" + name + ".dat"));
      QCOMPARE(entries.topLevelItem(i)->text(1).startsWith(QLatin1String("unknown format")),
               i == 117);
      QCOMPARE(QFileInfo::exists(fixture.Path("out/" + name + ".txt")), i != 117);
    }
  }

  // Two sources of one name from two folders would share a target: refused before anything is
  // written, as sondrix-convert -d refuses it; no existing file is asked about.
  void batchCollisionIsRefused() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("one"));
    QVERIFY(QDir(fixture.Path("")).mkpath("two"));
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    fixture.Write("one/st.dat", Lines({Station511(), Data511()}));
    fixture.Write("two/st.dat", Lines({Station511(), Data511()}));
    fixture.Write("one/other.dat", Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    QVERIFY(DropPaths(&form, {fixture.Path("one/other.dat"), fixture.Path("one/st.dat"),
                              fixture.Path("two/st.dat")}));
    QTRY_COMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QCOMPARE(box.Kind, TMessageKind::Error);
    QCOMPARE(box.Text, "The files cannot be converted into one folder:\n'" +
                           fixture.Path("one/st.dat") + "' and '" + fixture.Path("two/st.dat") +
                           "' would both be converted into '" + fixture.Path("out/st.txt") +
                           "'.\nNothing was written.");
    QCOMPARE(QDir(fixture.Path("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    QVERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") == nullptr);
  }

  // The slip that cost a user a source: its path typed into the target box (or left there from
  // before), another source dropped, Convert, then Enter on the question. The question names the
  // file, says it looks like station data, and Enter answers No: the file stays as it was.
  void ordinarySlipLosesNoFile() {
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    const QByteArray kept = Lines({Station511(), Data511()});
    fixture.Write("cruise-0042.dat", kept);
    fixture.Write("cruise-0043.dat", Lines({Station511(), Data511()}));
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path("cruise-0042.dat"));
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(fixture.Path("cruise-0043.dat"))});
    const QPoint freeArea(58, 60);
    QDragEnterEvent enter(freeArea, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(freeArea), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), fixture.Path("cruise-0043.dat"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("cruise-0042.dat"));

    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    QVERIFY(ConvertAndWait(form));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& question = script.Boxes.front();
    QVERIFY2(question.Text.contains(fixture.Path("cruise-0042.dat")), qPrintable(question.Text));
    QVERIFY2(question.Text.contains("station data") && question.Text.contains("layout-511"),
             qPrintable(question.Text));
    QCOMPARE(question.DefaultButton, QStringLiteral("&No"));
    QCOMPARE(fixture.Read("cruise-0042.dat"), kept);
    QCOMPARE(fixture.MemoLines().size(), 1);
  }

  // The source as its own target, by the same path or another name of the same file, is refused
  // before any question, in words; nothing is touched.
  void sourceAsTargetIsRefused_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the same path") << "path";
    QTest::newRow("a symbolic link to it") << "symlink";
    QTest::newRow("a hard link to it") << "hardlink";
    QTest::newRow("another spelling") << "dotted";
  }

  void sourceAsTargetIsRefused() {
    QFETCH(QString, how);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QByteArray source = Lines({Station511(), Data511()});
    fixture.Write(S, source);
    QString target = fixture.Path(S);
    if (how == "symlink") {
      target = fixture.Path("link.txt");
      QVERIFY(QFile::link(fixture.Path(S), target));
    } else if (how == "hardlink") {
      target = fixture.Path("hard.txt");
      QVERIFY(::link(QFile::encodeName(fixture.Path(S)).constData(),
                     QFile::encodeName(target).constData()) == 0);
    } else if (how == "dotted") {
      target = fixture.Path("./" + S);
    }
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(target);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QCOMPARE(box.Kind, TMessageKind::Error);
    QCOMPARE(box.Text, "The target is the source:\n" + target +
                           "\nConverting a file onto itself would destroy it. Choose another "
                           "target file.");
    QCOMPARE(fixture.Read(S), source);
    QCOMPARE(fixture.MemoLines().size(), 1);
    QVERIFY(!form.RunActive());
    QVERIFY(Part<TImageButton>(form, "ConvertButton")->isEnabled());
  }

  // The LEDs follow the rows walked: a source whose walk breaks off halfway never lit more than
  // half of them, and a finished walk fills the row only once it has ended. The share stands on
  // the Stop button meanwhile.
  void progressFollowsTheRows_data() {
    QTest::addColumn<int>("brokenLine");  // 0: none
    QTest::addColumn<int>("fewestLit");
    QTest::addColumn<int>("mostLit");
    QTest::newRow("broken halfway") << 4951 << 8 << 9;
    QTest::newRow("broken at a tenth") << 1001 << 1 << 2;
    QTest::newRow("converted") << 0 << 18 << 18;
  }

  void progressFollowsTheRows() {
    QFETCH(int, brokenLine);
    QFETCH(int, fewestLit);
    QFETCH(int, mostLit);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QByteArrayList lines = Many511(100).split('\n');
    lines.removeLast();
    if (brokenLine > 0) lines[brokenLine - 1].replace(5, 3, "999");
    const QByteArray source = lines.join('\n') + '\n';
    fixture.Write(S, source);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    struct TWatch : QObject {
      TMainWindow* Form = nullptr;
      int MostLitWhileWalking = 0;
      QStringList StopTexts;
      bool ControlsOffWhileWalking = true;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint ||
            !Part<TLedIndicator>(*Form, "ProgressLeds")->isVisible())
          return false;
        // The success box comes after the row is filled: only paints before any box count.
        if (!Form->RunActive()) return false;
        MostLitWhileWalking =
            std::max(MostLitWhileWalking, Part<TLedIndicator>(*Form, "ProgressLeds")->LitLeds());
        StopTexts << Part<QPushButton>(*Form, "StopButton")->text();
        ControlsOffWhileWalking = ControlsOffWhileWalking &&
                                  !Part<QLineEdit>(*Form, "SourcePathEdit")->isEnabled() &&
                                  !Part<QLineEdit>(*Form, "TargetPathEdit")->isEnabled() &&
                                  !Part<TImageButton>(*Form, "ConvertButton")->isEnabled() &&
                                  Part<QPushButton>(*Form, "StopButton")->isVisible() &&
                                  !Part<TImageButton>(*Form, "AboutButton")->isVisible();
        return false;
      }
    } watch;
    watch.Form = &form;
    Part<TLedIndicator>(form, "ProgressLeds")->installEventFilter(&watch);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const TSeenBox& box = fixture.Script->Boxes.front();
    QVERIFY2(watch.MostLitWhileWalking >= fewestLit && watch.MostLitWhileWalking <= mostLit,
             qPrintable(QString::number(watch.MostLitWhileWalking)));
    QVERIFY(watch.ControlsOffWhileWalking);
    if (brokenLine == 0) {
      QCOMPARE(Headline(box.Text), QStringLiteral("Conversion successfully completed"));
      QCOMPARE(box.IndicatorPosition, qint64(lines.size()));
    } else {
      // The share before the break: rows walked of all lines, in whole percent.
      const int percent = (brokenLine - 1 - (brokenLine - 1) / 99 - 1) * 100 / int(lines.size());
      QVERIFY2(watch.StopTexts.contains(QStringLiteral("Stop\n%1 %").arg(percent)) ||
                   watch.StopTexts.contains(QStringLiteral("Stop\n%1 %").arg(percent - 1)),
               qPrintable(watch.StopTexts.join(' ')));
    }
    // After the run every control is back.
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->isEnabled() &&
            Part<TImageButton>(form, "ConvertButton")->isEnabled());
    QVERIFY(Part<TImageButton>(form, "AboutButton")->isVisible() &&
            !Part<QPushButton>(form, "StopButton")->isVisible());
  }

  // Stop, by its button or Esc, ends the run without closing the window: the target is dropped,
  // and an existing target stays as it was.
  void stopDuringARun_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("Stop button, new target") << false << false;
    QTest::newRow("Esc, existing target") << true << true;
  }

  void stopDuringARun() {
    QFETCH(bool, byEscape);
    QFETCH(bool, targetExists);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Many511(100));
    if (targetExists) fixture.Write(T, "old sheet");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TRunHold hold(100);
    HoldRunAt(fixture, hold);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    if (targetExists) fixture.Script->Answers.push_front(TMessageAnswer::Yes);
    QVERIFY(StartHeld(form, hold));
    if (byEscape) {
      QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    } else {
      TWindowFixture::Click(Part<QPushButton>(form, "StopButton"));
    }
    QVERIFY(!Part<QPushButton>(form, "StopButton")->isEnabled());
    hold.Release();
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.back().Text,
             targetExists
                 ? "Conversion stopped.\nThe target file\n" + fixture.Path(T) + "\nwas not changed."
                 : "Conversion stopped.\nNo target file was left at\n" + fixture.Path(T));
    QVERIFY(form.isVisible());
    QCOMPARE(fixture.MemoLines().size(), 2);
    QVERIFY(fixture.MemoLines().back().endsWith(" Stopped"));
    if (targetExists) {
      QCOMPARE(fixture.Read(T), QByteArray("old sheet"));
    } else {
      QVERIFY(!QFile::exists(fixture.Path(T)));
    }
    // Nothing was left behind beside the target, and the window works again.
    QCOMPARE(QDir(fixture.Path("")).entryList(QDir::Files).size(), targetExists ? 2 : 1);
    fixture.Write(S, Lines({Station511(), Data511()}));
    fixture.Script->Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    if (!targetExists) fixture.Script->Answers.pop_front();
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(Headline(fixture.Script->Boxes.back().Text),
             QStringLiteral("Conversion successfully completed"));
  }

  // The run walks on a thread of its own: held there mid-walk, the window's thread goes on
  // serving its timers and drawing the LEDs, Stop is live, and the run then finishes as usual.
  void runGoesOnOffTheWindowsThread() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Many511(100));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TRunHold hold(4000);
    HoldRunAt(fixture, hold);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    ticker.start(5);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    // Stop takes About's place at once, before the window has drawn again.
    const QRect aboutPlace = Part<TImageButton>(form, "AboutButton")->geometry();
    TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
    QCOMPARE(Part<QPushButton>(form, "StopButton")->geometry(), aboutPlace);
    QVERIFY(hold.WaitUntilHeld());
    QVERIFY(hold.OnRunThread());
    QTRY_VERIFY(ticks >= 10);
    QCOMPARE(Part<QPushButton>(form, "StopButton")->geometry(), aboutPlace);
    QVERIFY(form.RunActive());
    QVERIFY(Part<QPushButton>(form, "StopButton")->isVisible());
    QVERIFY(Part<QPushButton>(form, "StopButton")->isEnabled());
    // The LEDs show where the held run stands, not the end.
    auto* leds = Part<TLedIndicator>(form, "ProgressLeds");
    QVERIFY2(leds->Position() >= 4000 && leds->Position() < leds->MaxValue(),
             qPrintable(QString::number(leds->Position())));
    QVERIFY2(Part<QPushButton>(form, "StopButton")->text().startsWith(QStringLiteral("Stop\n40 %")),
             qPrintable(Part<QPushButton>(form, "StopButton")->text()));
    QVERIFY(fixture.Script->Boxes.empty());
    hold.Release();
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(Headline(fixture.Script->Boxes.front().Text),
             QStringLiteral("Conversion successfully completed"));
    QVERIFY(Part<QPushButton>(form, "StopButton")->isHidden());
  }

  // The overwrite question holds the run's thread while the real box is open. A signal that
  // arrives meanwhile closes the box unanswered, which counts as No: the old target stays, and
  // the window closes without waiting on the run. Closing the window instead asks, and its Yes
  // answers the open question No as well.
  void endDuringTheOverwriteQuestion_data() {
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("a signal") << true;
    QTest::newRow("closing, Yes") << false;
  }

  void endDuringTheOverwriteQuestion() {
    QFETCH(bool, bySignal);
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    TStopSignals stopSignals;
    connect(&stopSignals, &TStopSignals::Arrived, &form, &TMainWindow::EndForSignal);
    fixture.Write(S, Lines({Station511(), Data511()}));
    fixture.Write(T, "old sheet");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TModalScript script(&form);
    QString question;
    script.WorkBox([&](QMessageBox& box) {
      question = box.text();
      if (bySignal) {
        std::raise(SIGTERM);
      } else {
        QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
      }
    });
    // The stop question, over the overwrite question.
    if (!bySignal) script.AnswerBox(TBoxAnswer::ClickYes);
    TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
    QVERIFY(WaitForRunEnd(form, 20000));
    QVERIFY2(question.startsWith(QStringLiteral("The target file already exists:")),
             qPrintable(question));
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(fixture.Read(T), QByteArray("old sheet"));
    QCOMPARE(QDir(fixture.Path("")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    if (bySignal) QCOMPARE(stopSignals.FirstSignal(), SIGTERM);
  }

  // Enter in either path box converts, as Convert does.
  void enterInAPathBoxConverts_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("source box") << "SourcePathEdit";
    QTest::newRow("target box") << "TargetPathEdit";
  }

  void enterInAPathBoxConverts() {
    QFETCH(QString, box);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), fixture.Path(S));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QTest::keyClick(form.findChild<QLineEdit*>(box), Qt::Key_Return);
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(Headline(fixture.Script->Boxes.front().Text),
             QStringLiteral("Conversion successfully completed"));
    QVERIFY(fixture.Read(T).endsWith(Row511()));
  }

  // A failure names the file and its cause in plain words.
  void failuresInPlainWords_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("text");
    QTest::newRow("a missing folder")
        << "no/such/out.txt" << false
        << "The target file cannot be written:\n%T\nReason: the folder does not exist.\nNo "
           "target file was left at\n%T";
    QTest::newRow("a read-only folder")
        << "locked/out.txt" << true
        << "The target file cannot be written:\n%T\nReason: the folder is read-only.\nNo "
           "target file was left at\n%T";
  }

  void failuresInPlainWords() {
    QFETCH(QString, target);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, text);
    if (readOnlyFolder && ::geteuid() == 0) QSKIP("the superuser writes into read-only folders");
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    if (readOnlyFolder) {
      QVERIFY(QDir().mkdir(fixture.Path("locked")));
      QVERIFY(QFile::setPermissions(fixture.Path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    }
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(target));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(fixture.Script->Boxes.front().Kind, TMessageKind::Error);
    QCOMPARE(fixture.Script->Boxes.front().Text, QString(text).replace("%T", fixture.Path(target)));
    if (readOnlyFolder)
      QFile::setPermissions(fixture.Path("locked"),
                            QFile::WriteOwner | QFile::ReadOwner | QFile::ExeOwner);
  }

  // A system error without a code of its own is told as the system's, never as the code of ours
  // that has its number: a broken pipe (32) is no sharing violation, an EIO (5) no denied access.
  void systemErrorsAreNotOurCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("broken pipe") << -EPIPE
                                 << QStringLiteral("input/output error 32 (%1)")
                                        .arg(QString::fromLocal8Bit(std::strerror(EPIPE)));
    QTest::newRow("EIO") << -EIO
                         << QStringLiteral("input/output error 5 (%1)")
                                .arg(QString::fromLocal8Bit(std::strerror(EIO)));
    QTest::newRow("the NetCDF library's own")
        << io_code::WriteFault << QStringLiteral("the NetCDF library failed to write it");
    QTest::newRow("the sharing violation")
        << io_code::SharingViolation << QStringLiteral("the target is the source");
  }

  void systemErrorsAreNotOurCodes() {
    QFETCH(int, code);
    QFETCH(QString, reason);
    TWindowFixture fixture;
    fixture.Write(S, Lines({Station511(), Data511()}));
    const QString target = fixture.Path(T);
    QCOMPARE(
        TWindowTexts::IoFailureText(code, fixture.Path(S), target),
        QStringLiteral("The target file cannot be written:\n%1\nReason: %2.").arg(target, reason));
  }

  // Every failure says what it left at the target, from the run's own account, for both formats:
  // a value NetCDF cannot store leaves the old target as it was (or none) and is named as the
  // run found it; a wrong record leaves the stations before it in a complete file.
  void failuresTellWhatIsLeftAtTheTarget_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetBefore");
    QTest::addColumn<QString>("text");  // %S, %T: the paths; "...": the checker's account
    QTest::addColumn<bool>("partial");
    QByteArray bad = Data511();
    bad.replace(18, 4, "12 x");
    const QByteArray badTemperature = Lines({Station511("04"), Data511(), bad, Data511()});
    const QByteArray wrongRecord = Lines({Station511("03"), Data511(), Station511()});
    const QString netCdf =
        "Wrong file format.\nLine No 3 of\n%S\nTemperature (columns 19-22): '12 x' is not a "
        "number\n";
    QTest::newRow("NetCDF value over an old target")
        << badTemperature << "st.nc" << true << netCdf + "The target file\n%T\nwas not changed."
        << false;
    QTest::newRow("NetCDF value without a target")
        << badTemperature << "st.nc" << false << netCdf + "No target file was left at\n%T" << false;
    const QString kept = "The stations before line 3 were kept in a complete file at\n%T";
    QTest::newRow("NetCDF wrong record over an old target")
        << wrongRecord << "st.nc" << true << "Wrong file format.\nLine No 3 of\n%S\n...\n" + kept
        << true;
    QTest::newRow("sheet wrong record over an old target")
        << wrongRecord << "st.txt" << true << "Wrong file format.\nLine No 3 of\n%S\n...\n" + kept
        << true;
  }

  void failuresTellWhatIsLeftAtTheTarget() {
    QFETCH(QByteArray, source);
    QFETCH(QString, target);
    QFETCH(bool, targetBefore);
    QFETCH(QString, text);
    QFETCH(bool, partial);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, source);
    if (targetBefore) fixture.Write(target, "old target");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(target));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    if (targetBefore) fixture.Script->Answers.push_front(TMessageAnswer::Yes);
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    const TSeenBox& box = fixture.Script->Boxes.back();
    QCOMPARE(box.Kind, TMessageKind::Error);
    text.replace("%S", fixture.Path(S)).replace("%T", fixture.Path(target));
    if (const qsizetype dots = text.indexOf(QStringLiteral("...")); dots >= 0) {
      QVERIFY2(box.Text.startsWith(text.left(dots)), qPrintable(box.Text));
      QVERIFY2(box.Text.endsWith(text.mid(dots + 3)), qPrintable(box.Text));
    } else {
      QCOMPARE(box.Text, text);
    }
    if (partial) {
      const QByteArray written = fixture.Read(target);
      QVERIFY(written != "old target");
      if (target.endsWith(QStringLiteral(".txt"))) {
        QVERIFY(written.endsWith(Row511()));
      } else {
        QCOMPARE(written.mid(1, 3), QByteArray("HDF"));
      }
    } else if (targetBefore) {
      QCOMPARE(fixture.Read(target), QByteArray("old target"));
    } else {
      QVERIFY(!QFileInfo::exists(fixture.Path(target)));
    }
    // Nothing beside the target.
    QCOMPARE(QDir(fixture.Path("")).entryList(QDir::Files | QDir::Hidden).size(),
             targetBefore || partial ? 2 : 1);
  }

  // A disk that a NetCDF run filled is free again when the run reports: the next conversion in
  // the same window converts, for both formats, and no descriptor of the process still holds a
  // removed file. A tmpfs of 1 MiB is mounted for it (root only, as CI runs).
  void fullDiskIsFreeForTheNextRun_data() {
    QTest::addColumn<QString>("extension");
    QTest::newRow("NetCDF") << "nc";
    QTest::newRow("sheet") << "txt";
  }

  void fullDiskIsFreeForTheNextRun() {
    QFETCH(QString, extension);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("small"));
    const QByteArray mountPoint = QFile::encodeName(fixture.Path("small"));
    if (::mount("sondrix-test", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0) {
      QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    }
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    fixture.Write("big.dat", GeneratedSource(4 << 20));
    fixture.Write("little.dat", GeneratedSource(20 << 10));
    const QString big = "small/big." + extension;
    const QString little = "small/little." + extension;
    fixture.Script->Answers = {TMessageAnswer::Ok, TMessageAnswer::Ok};

    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path("big.dat"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(big));
    QVERIFY(ConvertAndWait(form));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path("little.dat"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(little));
    QVERIFY(ConvertAndWait(form));

    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{2});
    QCOMPARE(fixture.Script->Boxes[0].Text,
             "The target file cannot be written:\n" + fixture.Path(big) +
                 "\nReason: the disk is full.\nNo target file was left at\n" + fixture.Path(big));
    QCOMPARE(Headline(fixture.Script->Boxes[1].Text),
             QStringLiteral("Conversion successfully completed"));
    QCOMPARE(QDir(fixture.Path("small")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"little." + extension});
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
      const QString file = QFile::symLinkTarget(descriptors.filePath(fd));
      QVERIFY2(!file.endsWith(QStringLiteral(" (deleted)")), qPrintable(file));
      QVERIFY2(!file.startsWith(fixture.Path("small")), qPrintable(file));
    }
  }

  // A folder in the source box is the source's fault, as on the command line.
  void folderAsTheSourceIsTheSourcesFault() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("batch"));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path("batch"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("batch.txt"));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(fixture.Script->Boxes.front().Text,
             "The source file cannot be read:\n" + fixture.Path("batch") +
                 "\nReason: the source is a folder.\nNo target file was left at\n" +
                 fixture.Path("batch.txt"));
    QVERIFY(!QFileInfo::exists(fixture.Path("batch.txt")));
  }

  // A batch to NetCDF tells each file as it ended: a value NetCDF cannot store left no target, a
  // wrong record the stations before it.
  void netCdfBatchTellsEachFileTruly() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    QByteArray bad = Data511();
    bad.replace(18, 4, "12 x");
    fixture.Write("a.dat", Lines({Station511(), Data511()}));
    fixture.Write("b.dat", Lines({Station511("04"), Data511(), bad, Data511()}));
    fixture.Write("c.dat", Lines({Station511("03"), Data511(), Station511()}));
    // The format of the target typed before names the batch's targets.
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), fixture.Path("before.nc"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    QVERIFY(
        DropPaths(&form, {fixture.Path("a.dat"), fixture.Path("b.dat"), fixture.Path("c.dat")}));
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QCOMPARE(fixture.Script->Unexpected, 0);
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    const QStringList expected{
        "converted: 1 station, 1 row",
        "wrong format at line 3: Temperature (columns 19-22): '12 x' is not a number; no target "
        "was written",
        "wrong format at line 3; the stations before it were kept",
    };
    QCOMPARE(entries.topLevelItemCount(), int(expected.size()));
    for (int i = 0; i < entries.topLevelItemCount(); ++i)
      QCOMPARE(entries.topLevelItem(i)->text(1), expected[i]);
    QCOMPARE(QDir(fixture.Path("out")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a.nc", "c.nc"}));
  }

  // A batch writes only inside its folder: links planted at a target's name or as a folder
  // below it are refused, nothing outside changes, and the other files are converted.
  void batchWritesOnlyInsideItsFolder() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QVERIFY(QDir(fixture.Path("")).mkpath("out"));
    QVERIFY(QDir(fixture.Path("")).mkpath("elsewhere"));
    fixture.Write("a.dat", Lines({Station511(), Data511()}));
    fixture.Write("b.dat", Lines({Station511(), Data511()}));
    fixture.Write("c.dat", Lines({Station511(), Data511()}));
    fixture.Write("elsewhere/kept.txt", "kept");
    // A link to nothing outside, and one to an existing file outside.
    QVERIFY(QFile::link(fixture.Path("elsewhere/new.txt"), fixture.Path("out/a.txt")));
    QVERIFY(QFile::link(fixture.Path("elsewhere/kept.txt"), fixture.Path("out/b.txt")));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("out"));
    fixture.Script->Answers = {TMessageAnswer::Yes};  // replace the existing targets
    QVERIFY(
        DropPaths(&form, {fixture.Path("a.dat"), fixture.Path("b.dat"), fixture.Path("c.dat")}));
    QTRY_VERIFY(Part<TBatchSummaryWindow>(form, "BatchSummary") != nullptr &&
                Part<TBatchSummaryWindow>(form, "BatchSummary")->isVisible());
    QTreeWidget& entries = *Part<QTreeWidget>(form, "BatchEntries");
    QCOMPARE(entries.topLevelItemCount(), 3);
    for (int i = 0; i < 2; ++i) {
      QVERIFY2(entries.topLevelItem(i)->text(1).contains(QStringLiteral("symbolic link")),
               qPrintable(entries.topLevelItem(i)->text(1)));
    }
    QVERIFY(entries.topLevelItem(2)->text(1).startsWith(QStringLiteral("converted")));
    QVERIFY(!QFileInfo::exists(fixture.Path("elsewhere/new.txt")));
    QCOMPARE(fixture.Read("elsewhere/kept.txt"), QByteArray("kept"));
    QVERIFY(QFileInfo(fixture.Path("out/a.txt")).isSymLink());
    QVERIFY(QFileInfo(fixture.Path("out/c.txt")).isFile());
  }

  // Under a Russian locale every outcome of both layouts is told in Russian.
  void russianOutcomes_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");  // its start
    QTest::newRow("511 converted")
        << Lines({Station511(), Data511()}) << T << QStringLiteral("Преобразование завершено.");
    QTest::newRow("31 converted") << Lines({Station31(), Data31(1), Data31(2)}) << T
                                  << QStringLiteral("Преобразование завершено.");
    QTest::newRow("511 wrong format") << Lines({Station511("03"), Data511()}) << T
                                      << QStringLiteral("Неверный формат файла.\nСтрока 3 файла\n");
    QTest::newRow("unknown format")
        << Lines({"no station"}) << T << QStringLiteral("Неизвестный формат файла:\n");
    QTest::newRow("a missing folder") << Lines({Station31(), Data31(1), Data31(2)}) << "no/out.txt"
                                      << QStringLiteral("Выходной файл не удаётся записать:\n");
  }

  void russianOutcomes() {
    QFETCH(QByteArray, source);
    QFETCH(QString, target);
    QFETCH(QString, text);
    QVERIFY(InstallWindowTranslation(QLocale(QLocale::Russian, QLocale::Russia)));
    const auto restoreEnglish = qScopeGuard([] { InstallWindowTranslation(QLocale::system()); });
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, source);
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(target));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    const QString shown = fixture.Script->Boxes.front().Text;
    QVERIFY2(shown.startsWith(text), qPrintable(shown));
    QCOMPARE(fixture.Script->Boxes.front().Caption == QStringLiteral("Информация"),
             text.startsWith(QStringLiteral("Преобразование")));
    // No English sentence is left in a Russian box (paths and the checker's account aside).
    for (const char* english :
         {"successfully", "file format", "cannot be", "Reason", "rows", "written", "Latitude"})
      QVERIFY2(!shown.contains(QLatin1String(english)), qPrintable(shown));
  }

  // A missing source is reported after the question, naming the file and the cause; the target
  // keeps its content and the window stays usable.
  void missingSourceShowsTheDefaultErrorReport() {
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    fixture.Write(T, "old content");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path("missing.dat"));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::ClickYes);
    script.AnswerBox(TBoxAnswer::Enter);
    QVERIFY(ConvertAndWait(form));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{2});
    const TSeenBox& report = script.Boxes[1];
    QCOMPARE(report.Caption, QStringLiteral("Error"));
    QCOMPARE(report.Icon, QMessageBox::Critical);
    QCOMPARE(report.Text, "The source file cannot be read:\n" + fixture.Path("missing.dat") +
                              "\nReason: the file does not exist.\nThe target file\n" +
                              fixture.Path(T) + "\nwas not changed.");
    QCOMPARE(report.Buttons, QStringList{"OK"});
    QCOMPARE(fixture.Read(T), QByteArray("old content"));
    QCOMPARE(fixture.MemoLines().size(), 2);
    QCOMPARE(fixture.MemoLines().back(), "12.05.2004 14:03:27- Conversion FROM " +
                                             fixture.Path("missing.dat") + " TO " +
                                             fixture.Path(T) + " failed: File not found.");
    QVERIFY(!Part<TLedIndicator>(form, "ProgressLeds")->isVisible());

    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    script.AnswerBox(TBoxAnswer::ClickYes);
    script.AnswerBox(TBoxAnswer::Enter);
    QVERIFY(ConvertAndWait(form));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(Headline(script.Boxes.back().Text),
             QStringLiteral("Conversion successfully completed"));
  }

  void targetFolderIsRefused() {
    TWindowFixture fixture(TBoxes::Real);
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    QVERIFY(QDir().mkdir(fixture.Path("folder")));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path("folder"));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    QVERIFY(ConvertAndWait(form));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{1});  // no question for a folder
    QCOMPARE(script.Boxes.front().Caption, QStringLiteral("Error"));
    QCOMPARE(script.Boxes.front().Text,
             "The target file cannot be written:\n" + fixture.Path("folder") +
                 "\nReason: the target is a folder.\nNo target file was left at\n" +
                 fixture.Path("folder"));
  }

  void pathsAreUsedAsTyped() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QString name = QStringLiteral(" станция.dat");  // a leading blank and Cyrillic
    fixture.Write(name, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(name));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T + " "));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(Headline(fixture.Script->Boxes.front().Text),
             QStringLiteral("Conversion successfully completed"));
    QVERIFY(QFile::exists(fixture.Path(T + " ")));
    QVERIFY(!QFile::exists(fixture.Path(T)));
    // The log shows the paths trimmed.
    QCOMPARE(fixture.MemoLines().back(), "12.05.2004 14:03:27- Conversion FROM " +
                                             fixture.Path(name) + " TO " + fixture.Path(T) +
                                             " Successfully completed");
  }

  // A cue that cannot sound is skipped: the run goes on and its box is shown.
  void cueThatCannotPlay() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    Part<TAudioPlayer>(form, "AttentionPlayer")->SetWave("RIFF, but no sound");
    Part<TAudioPlayer>(form, "SuccessPlayer")->SetWave(QByteArray());
    QVERIFY(!Part<TAudioPlayer>(form, "SuccessPlayer")->Play());
    QVERIFY(!Part<TAudioPlayer>(form, "SuccessPlayer")->LastError().isEmpty());
    fixture.Write(S, Lines({Station511("03"), Data511()}));
    fixture.Write(T, "old");
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TScriptedBoxes& boxes = *fixture.Script;
    // The question and the wrong-format report, each after the attention cue.
    boxes.Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    QByteArray errors;
    {
      TStandardErrorCapture capture;
      QVERIFY(ConvertAndWait(form));
      QVERIFY(boxes.Boxes.back().Text.startsWith("Wrong file format.\nLine No 3 of\n"));

      fixture.Write(S, Lines({Station511(), Data511()}));
      boxes.Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};  // success, after its cue
      QVERIFY(ConvertAndWait(form));
      QCOMPARE(Headline(boxes.Boxes.back().Text),
               QStringLiteral("Conversion successfully completed"));
      errors = capture.Text();
    }
    QCOMPARE(boxes.Unexpected, 0);
    // The reason is told once per program run, not for every cue.
    QCOMPARE(errors.count("sondrix: a sound cannot be played: "), 1);
    QVERIFY2(errors.contains("The sound is not an uncompressed RIFF WAVE sound."), errors);
    QVERIFY(!Part<TAudioPlayer>(form, "AttentionPlayer")->Active());
    QVERIFY(!Part<TAudioPlayer>(form, "SuccessPlayer")->Active());
  }

  // The user's date and time formats reach the log, and are read again when the locale changes;
  // the sheet keeps the point whatever the locale's separator, so a row never mixes two.
  void userFormatsAndLocaleChange() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QVERIFY(fixture.Read(T).contains("\t-34.25\t44.333\t"));

    fixture.Environment->Formats = {","};
    fixture.Environment->Now = {"2004-05-12", "14.03.27", false};
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form, &localeChange);
    fixture.Script->Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QVERIFY(fixture.Read(T).contains("\t-34.25\t44.333\t"));
    QVERIFY(!fixture.Read(T).contains(','));
    QVERIFY(fixture.MemoLines().back().startsWith("2004-05-12 14.03.27- Conversion FROM "));
  }

  // Two runs in a row: the LEDs start hidden at 0 after a failure, and the maximum is set anew.
  void indicatorBetweenRuns() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, Lines({Station511("03"), Data511()}));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QVERIFY(!Part<TLedIndicator>(form, "ProgressLeds")->isVisible());
    QCOMPARE(Part<TLedIndicator>(form, "ProgressLeds")->Position(), qint64{0});
    QCOMPARE(Part<TLedIndicator>(form, "ProgressLeds")->MaxValue(), qint64{2});

    QByteArray many = Station511("13");
    for (int i = 0; i < 12; ++i)
      many += "\r\n" + Data511();
    fixture.Write(S, many + "\r\n");
    fixture.Script->Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    const TSeenBox& success = fixture.Script->Boxes.back();
    QVERIFY(success.IndicatorVisible);
    QCOMPARE(success.IndicatorMaxValue, qint64{13});
    QCOMPARE(success.IndicatorPosition, qint64{13});
  }

  // The layout of the next run: found in the source unless the dialog fixed one; shown in the
  // hints and the accessible description, and the run takes the same.
  void layoutOfTheNextRun_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("fileType");  // 0: the path is typed
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("box");
    const QByteArray l511 = Lines({Station511(), Data511()});
    const QByteArray l31 = Lines({Station31(), Data31(1), Data31(2)});
    const QString ok511 = QStringLiteral("Conversion successfully completed");
    const QString ok31 = ok511;
    const QString unknown = QStringLiteral("Unknown file format:\n");
    QTest::newRow("typed, layout 511") << l511 << 0 << 511 << false << ok511;
    QTest::newRow("typed, layout 31") << l31 << 0 << 31 << false << ok31;
    QTest::newRow("typed, neither: as today")
        << Lines({"no station"}) << 0 << 511 << false << unknown;
    QTest::newRow("typed, empty") << QByteArray() << 0 << 511 << false << unknown;
    QTest::newRow("first file type reads the file") << l31 << 1 << 31 << false << ok31;
    QTest::newRow("layout 511 chosen for a layout-31 file") << l31 << 2 << 511 << true << unknown;
    QTest::newRow("layout 31 chosen for a layout-511 file") << l511 << 3 << 31 << true << unknown;
  }

  void layoutOfTheNextRun() {
    QFETCH(QByteArray, source);
    QFETCH(int, fileType);
    QFETCH(int, layout);
    QFETCH(bool, chosen);
    QFETCH(QString, box);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, source);
    if (fileType == 0) {
      QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), fixture.Path(S));
      Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    } else {
      ChoosePaths(fixture, S, fileType, T);
    }
    QCOMPARE(LayoutName(form.NextRunLayoutIndex()), std::to_string(layout));
    QCOMPARE(form.LayoutChosen(), chosen);
    const QString shown = QStringLiteral("layout %1 (").arg(layout);
    QVERIFY2(Part<TImageButton>(form, "ConvertButton")->Hint().contains(shown),
             qPrintable(Part<TImageButton>(form, "ConvertButton")->Hint()));
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->toolTip().contains(shown));
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->accessibleDescription().contains(shown));
    QCOMPARE(Part<TImageButton>(form, "ConvertButton")->Hint().contains(QStringLiteral("chosen")),
             chosen);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QVERIFY2(fixture.Script->Boxes.front().Text.startsWith(box),
             qPrintable(fixture.Script->Boxes.front().Text));
  }

  // A layout fixed in the dialog belongs to the file chosen there: a path typed afterwards is
  // read for its own layout, and an existing target is not emptied by a wrong one.
  void typedSourceAfterAChosenLayout() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write("st31.dat", Lines({Station31(), Data31(1), Data31(2)}));
    fixture.Write(S, Lines({Station511(), Data511()}));
    ChoosePaths(fixture, "st31.dat", 3, T);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(Headline(fixture.Script->Boxes.back().Text),
             QStringLiteral("Conversion successfully completed"));

    Part<QLineEdit>(form, "SourcePathEdit")->selectAll();
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), fixture.Path(S));
    QVERIFY(!form.LayoutChosen());
    QVERIFY(
        Part<TImageButton>(form, "ConvertButton")->Hint().contains(QStringLiteral("layout 511 (")));
    fixture.Script->Answers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
    QVERIFY(ConvertAndWait(form));
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(Headline(fixture.Script->Boxes.back().Text),
             QStringLiteral("Conversion successfully completed"));
    QVERIFY(fixture.Read(T).endsWith(Row511()));
  }

  // A close request while a run goes on asks; Yes stops the run at the next row, removes the
  // target, reports the stop and then closes; No lets the run finish. Meanwhile the controls do
  // nothing.
  void closeDuringARun_data() {
    QTest::addColumn<bool>("layout31");
    QTest::addColumn<bool>("stop");
    QTest::newRow("layout 511, stopped") << false << true;
    QTest::newRow("layout 31, stopped") << true << true;
    QTest::newRow("layout 511, not stopped") << false << false;
  }

  void closeDuringARun() {
    QFETCH(bool, layout31);
    QFETCH(bool, stop);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QByteArray source;
    if (layout31) {
      // The progress steps come a station, or a buffer of the source, at a time: a short
      // station first, so that the question comes before the indicator is full.
      source = Station31("0002") + "\r\n" + Data31(1) + "\r\n" + Data31(2) + "\r\n";
      for (int station = 0; station < 2; ++station) {
        source += Station31("9999") + "\r\n";
        for (int i = 0; i < 9999; ++i)
          source += Data31(1) + "\r\n";
      }
    } else {
      source = Many511(100);
    }
    fixture.Write(S, source);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));

    TRunHold hold(source.count('\n') / 3);
    HoldRunAt(fixture, hold);
    // The window is drawn again between the question and the stop report.
    struct TPaints : QObject {
      int Count = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
      }
    } paints;
    form.installEventFilter(&paints);
    int paintsAfterQuestion = -1;
    fixture.Script->WhileShown = [&](const TSeenBox& box) {
      if (box.Kind == TMessageKind::Confirmation) {
        paints.Count = 0;
      } else {
        paintsAfterQuestion = paints.Count;
      }
    };
    fixture.Script->Answers = {stop ? TMessageAnswer::Yes : TMessageAnswer::No, TMessageAnswer::Ok};
    QVERIFY(StartHeld(form, hold));
    TryControls(form);
    // The question is asked while the run's thread waits at its step; the window stays open.
    form.close();
    QVERIFY(form.isVisible());
    hold.Release();
    QVERIFY(WaitForRunEnd(form));

    const std::vector<TSeenBox>& boxes = fixture.Script->Boxes;
    QCOMPARE(fixture.Script->Unexpected, 0);
    QCOMPARE(boxes.size(), std::size_t{2});
    QCOMPARE(boxes[0].Kind, TMessageKind::Confirmation);
    QCOMPARE(boxes[0].Text, TWindowTexts::StopQuestion());
    // Asked in the middle of the walk, with the LEDs on their way.
    QVERIFY(boxes[0].IndicatorVisible);
    QVERIFY(boxes[0].IndicatorPosition > 0);
    QVERIFY(boxes[0].IndicatorPosition < source.count('\n'));
    QVERIFY(paintsAfterQuestion > 0);
    QCOMPARE(fixture.Read(S), source);
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), fixture.Path(S));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path(T));
    if (!stop) {
      QCOMPARE(Headline(boxes[1].Text), QStringLiteral("Conversion successfully completed"));
      QVERIFY(form.isVisible());
      QVERIFY(QFile::exists(fixture.Path(T)));
      return;
    }
    QCOMPARE(boxes[1].Kind, TMessageKind::Warning);
    QCOMPARE(boxes[1].Text, "Conversion stopped.\nNo target file was left at\n" + fixture.Path(T));
    QVERIFY(!QFile::exists(fixture.Path(T)));
    QVERIFY(!form.isVisible());
    // Both layouts tell their runs in the log pane.
    const QStringList log = fixture.MemoLines();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1], "12.05.2004 14:03:27- Conversion FROM " + fixture.Path(S) + " TO " +
                         fixture.Path(T) + " Stopped");
  }

  // A signal (a logout, a `kill`) during a run stops it at the next row and removes the target,
  // with no box left waiting for an answer; then the window closes. While idle it just closes.
  void signalEndsTheProgramCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("SIGTERM during a run") << SIGTERM << true;
    QTest::newRow("SIGHUP during a run") << SIGHUP << true;
    QTest::newRow("SIGINT while idle") << SIGINT << false;
  }

  void signalEndsTheProgramCleanly() {
    QFETCH(int, signal);
    QFETCH(bool, duringRun);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    TStopSignals stopSignals;
    connect(&stopSignals, &TStopSignals::Arrived, &form, &TMainWindow::EndForSignal);
    const QByteArray source = Many511(100);
    fixture.Write(S, source);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));

    if (!duringRun) {
      std::raise(signal);
      QTRY_VERIFY(!form.isVisible());
      QCOMPARE(stopSignals.FirstSignal(), signal);
      QVERIFY(fixture.Script->Boxes.empty());
      return;
    }
    // Raised in the middle of the walk.
    TRunHold hold(100);
    HoldRunAt(fixture, hold);
    QVERIFY(StartHeld(form, hold));
    std::raise(signal);
    QTRY_COMPARE(stopSignals.FirstSignal(), signal);
    hold.Release();
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(stopSignals.FirstSignal(), signal);
    QCOMPARE(fixture.Script->Unexpected, 0);
    QVERIFY(fixture.Script->Boxes.empty());
    QVERIFY(!QFile::exists(fixture.Path(T)));
    QCOMPARE(fixture.Read(S), source);
    QVERIFY(!form.isVisible());
    const QStringList log = fixture.MemoLines();
    QCOMPARE(log.size(), 2);
    QVERIFY(log[1].endsWith(" Stopped"));
  }

  // A signal while a picker is open closes the picker unanswered, and then the window.
  void signalClosesAnOpenPickerAndTheWindow() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    TStopSignals stopSignals;
    connect(&stopSignals, &TStopSignals::Arrived, &form, &TMainWindow::EndForSignal);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(QStringLiteral("kept"));
    QPointer<QFileDialog> picker;
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      picker = &dialog;
      std::raise(SIGTERM);
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QVERIFY(script.AllStepsDone());
    QVERIFY(picker != nullptr);
    QVERIFY(!picker->isVisible());
    QVERIFY(!form.isVisible());
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), QStringLiteral("kept"));
    QCOMPARE(stopSignals.FirstSignal(), SIGTERM);
  }

  // The cue of each outcome as it reaches the sound server: recorded from the monitor of its
  // output, it is the right cue (told apart by its length) and not silence.
  void cueHeard_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("closeWhileWalking");
    QTest::addColumn<double>("shortest");  // seconds of sound, from the first audible sample
    QTest::addColumn<double>("longest");   // to the last
    // Above -50 dBFS the success cue sounds for about 0.78 s, the attention cue for 0.96 s.
    QTest::newRow("converted: success cue")
        << Lines({Station511(), Data511()}) << false << 0.68 << 0.87;
    QTest::newRow("unknown format: attention cue") << Lines({"no station"}) << false << 0.9 << 1.1;
    QTest::newRow("wrong format: attention cue")
        << Lines({Station511("03"), Data511()}) << false << 0.9 << 1.1;
    QTest::newRow("stopped: attention cue") << Many511(100) << true << 0.9 << 1.1;
  }

  void cueHeard() {
    QFETCH(QByteArray, source);
    QFETCH(bool, closeWhileWalking);
    QFETCH(double, shortest);
    QFETCH(double, longest);
    const QString monitor = qEnvironmentVariable("SONDRIX_AUDIO_MONITOR");
    if (monitor.isEmpty()) {
      if (qEnvironmentVariableIntValue("SONDRIX_REQUIRE_AUDIO") != 0) QFAIL("no monitor named");
      QSKIP("no sound server to record from; run the tests under tools/with-test-audio.sh");
    }
    constexpr int Rate = 22050;
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + monitor, QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--latency-msec=20")});
    QVERIFY2(recorder.waitForStarted(), qPrintable(recorder.errorString()));
    // The monitor delivers silence as soon as the stream runs: wait for a fifth of a second of it.
    QByteArray recorded;
    QTRY_VERIFY_WITH_TIMEOUT((recorded += recorder.readAllStandardOutput()).size() >= Rate * 2 / 5,
                             5000);

    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write(S, source);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(fixture.Path(S));
    Part<QLineEdit>(form, "TargetPathEdit")->setText(fixture.Path(T));
    TRunHold hold(100);
    if (closeWhileWalking) HoldRunAt(fixture, hold);
    fixture.Script->Answers = {TMessageAnswer::Ok};
    if (closeWhileWalking) fixture.Script->Answers.push_front(TMessageAnswer::Yes);
    if (closeWhileWalking) {
      QVERIFY(StartHeld(form, hold));
      form.close();
      hold.Release();
      QVERIFY(WaitForRunEnd(form));
    } else {
      QVERIFY(ConvertAndWait(form));
    }
    // The stop question has no cue of its own; the outcome's box is the last.
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{closeWhileWalking ? 2u : 1u});
    // The cue plays while the event loop runs, as it does behind a real box.
    QTRY_VERIFY_WITH_TIMEOUT(!Part<TAudioPlayer>(form, "AttentionPlayer")->Active() &&
                                 !Part<TAudioPlayer>(form, "SuccessPlayer")->Active(),
                             5000);
    QTest::qWait(500);
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));
    recorded += recorder.readAllStandardOutput();

    const qsizetype samples = recorded.size() / 2;
    constexpr int Audible = 100;  // of 32767, about -50 dBFS
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < samples; ++i) {
      const int sample = qFromLittleEndian<qint16>(recorded.constData() + 2 * i);
      if (std::abs(sample) < Audible) continue;
      if (first < 0) first = i;
      last = i;
    }
    QVERIFY2(first >= 0, "only silence was recorded");
    const double seconds = static_cast<double>(last - first) / Rate;
    QVERIFY2(seconds >= shortest && seconds <= longest,
             qPrintable(QStringLiteral("%1 s of sound").arg(seconds)));
  }
};

SONDRIX_TEST_MAIN(ConversionThroughWindowTest)
#include "ConversionThroughWindowTest.moc"
