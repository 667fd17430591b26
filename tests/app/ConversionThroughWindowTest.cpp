// Whole conversions started from the window, with its real message boxes answered the way a
// user would, its log pane, its LEDs and its sounds.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "AppTestSupport.h"

using namespace sondrix;
using namespace sondrix::test;
using namespace sondrix::test::sources;

namespace {

// Chooses the source through the picker with the given file type, and types the target.
void ChoosePaths(TWindowFixture& fixture, TModalScript& script, const QString& source, int fileType,
                 const QString& target) {
  TForm1& form = *fixture.Form;
  script.WorkFileDialog([&](QFileDialog& dialog) {
    dialog.selectNameFilter(dialog.nameFilters().value(fileType - 1));
    ChooseFile(dialog, fixture.Path(source));
  });
  TWindowFixture::Click(form.VrBitmapImage1);
  form.Edit2->clear();
  QTest::keyClicks(form.Edit2, fixture.Path(target));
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
        << "Wrong file format.\nLine No 3."
        << ": Wrong file format. File: %S Line No: 3" << false << qint64{0}
        << QByteArrayList{Row511()};
    QTest::newRow("511 unknown format")
        << 1 << Lines({"not a station"}) << "Warning"
        << "Unknown file format"
        << "- Unknown file format: %S" << false << qint64{0} << QByteArrayList{};
    QTest::newRow("511 empty source")
        << 1 << QByteArray() << "Warning"
        << "Unknown file format"
        << "- Unknown file format: %S" << false << qint64{0} << QByteArrayList{};
    QTest::newRow("31 success") << 2 << Lines({Station31(), Data31(1), Data31(2)}) << "Information"
                                << QStringLiteral("Преобразование завершено.") << "" << true
                                << qint64{3} << QByteArrayList{Row31(1), Row31(2)};
    QTest::newRow("31 wrong format")
        << 2 << Lines({Station31("   3"), Data31(1), Data31(2)}) << "Error"
        << QStringLiteral("Неверный формат файла.\nСтрока 4.") << "" << false << qint64{0}
        << QByteArrayList{Row31(1), Row31(2)};
    QTest::newRow("31 unknown format: a layout-511 source")
        << 2 << Lines({l511, d511}) << "Warning" << QStringLiteral("Неизвестный формат файла.")
        << "" << false << qint64{0} << QByteArrayList{};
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
    TForm1& form = *fixture.Form;
    fixture.Write(S, source);
    TModalScript script(&form);
    ChoosePaths(fixture, script, S, fileType, T);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);

    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Unexpected.size(), std::size_t{0});
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, caption);
    QCOMPARE(box.Text, text);
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(box.IndicatorVisible, indicatorShownDuringBox);
    QCOMPARE(box.IndicatorPosition, positionDuringBox);
    QCOMPARE(box.IndicatorMaxValue, qint64(source.count('\n')));

    QVERIFY(!form.VrIndicator1->isVisible());
    QCOMPARE(form.VrIndicator1->Position(), qint64{0});

    QStringList expectedLog{fixture.MemoLines().front()};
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
    QTest::addColumn<int>("answer");
    QTest::newRow("both empty, Enter") << ""
                                       << "" << int(TBoxAnswer::Enter);
    QTest::newRow("no target, Esc") << "x.dat"
                                    << "" << int(TBoxAnswer::Escape);
    QTest::newRow("no source, closed") << ""
                                       << "x.txt" << int(TBoxAnswer::CloseWindow);
  }

  void emptyPaths() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, answer);
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    form.Edit1->setText(source.isEmpty() ? source : fixture.Path(source));
    form.Edit2->setText(target.isEmpty() ? target : fixture.Path(target));
    TModalScript script(&form);
    script.AnswerBox(static_cast<TBoxAnswer>(answer));
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, QStringLiteral("Error"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Text, QStringLiteral("Specify source and target filenames."));
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(fixture.MemoLines().size(), 1);
  }

  void overwriteQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("Enter answers Yes") << int(TBoxAnswer::Enter) << true;
    QTest::newRow("Yes clicked") << int(TBoxAnswer::ClickYes) << true;
    QTest::newRow("Esc answers No") << int(TBoxAnswer::Escape) << false;
    QTest::newRow("No clicked") << int(TBoxAnswer::ClickNo) << false;
    QTest::newRow("closed without an answer counts as No") << int(TBoxAnswer::CloseWindow) << false;
  }

  void overwriteQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, overwrites);
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    fixture.Write(T, "old content");
    form.Edit1->setText(fixture.Path(S));
    form.Edit2->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(static_cast<TBoxAnswer>(answer));
    if (overwrites) script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);

    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    const TSeenBox& question = script.Boxes.front();
    QCOMPARE(question.Caption, QStringLiteral("Confirm"));
    QCOMPARE(question.Icon, QMessageBox::Question);
    QCOMPARE(question.Text, QStringLiteral("Target file already exists.\nData, contained in this "
                                           "file, will be lost.\nDo you wish to continue?"));
    QCOMPARE(question.Buttons, (QStringList{"&Yes", "&No"}));
    QCOMPARE(question.DefaultButton, QStringLiteral("&Yes"));
    QCOMPARE(question.EscapeButton, QStringLiteral("&No"));
    if (overwrites) {
      QCOMPARE(script.Boxes.size(), std::size_t{2});
      QCOMPARE(script.Boxes[1].Text, QStringLiteral("Conversion successfully completed"));
      QVERIFY(fixture.Read(T).endsWith(Row511()));
    } else {
      QCOMPARE(script.Boxes.size(), std::size_t{1});
      QCOMPARE(fixture.Read(T), QByteArray("old content"));
      QCOMPARE(fixture.MemoLines().size(), 1);
    }
  }

  // A missing source reaches the application's default error report after the question; the
  // target keeps its content and the window stays usable.
  void missingSourceShowsTheDefaultErrorReport() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write(T, "old content");
    form.Edit1->setText(fixture.Path("missing.dat"));
    form.Edit2->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);  // Yes to the question
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{2});
    const TSeenBox& report = script.Boxes[1];
    QCOMPARE(report.Caption, ApplicationTitle());
    QCOMPARE(report.Icon, QMessageBox::Critical);
    QCOMPARE(report.Text, QStringLiteral("File not found."));
    QCOMPARE(report.Buttons, QStringList{"OK"});
    QCOMPARE(fixture.Read(T), QByteArray("old content"));
    QCOMPARE(fixture.MemoLines().size(), 1);
    QVERIFY(!form.VrIndicator1->isVisible());

    fixture.Write(S, Lines({Station511(), Data511()}));
    form.Edit1->setText(fixture.Path(S));
    script.AnswerBox(TBoxAnswer::Enter);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.back().Text, QStringLiteral("Conversion successfully completed"));
  }

  void targetFolderIsRefused() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    QVERIFY(QDir().mkdir(fixture.Path("folder")));
    form.Edit1->setText(fixture.Path(S));
    form.Edit2->setText(fixture.Path("folder"));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(script.Boxes.size(), std::size_t{1});  // no question for a folder
    QCOMPARE(script.Boxes.front().Caption, ApplicationTitle());
    QCOMPARE(script.Boxes.front().Text, QStringLiteral("File access denied."));
  }

  void pathsAreUsedAsTyped() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    const QString name = QStringLiteral(" станция.dat");  // a leading blank and Cyrillic
    fixture.Write(name, Lines({Station511(), Data511()}));
    form.Edit1->setText(fixture.Path(name));
    form.Edit2->setText(fixture.Path(T + " "));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.front().Text, QStringLiteral("Conversion successfully completed"));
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
    TForm1& form = *fixture.Form;
    form.Player1->SetWave("RIFF, but no sound");
    form.Player2->SetWave(QByteArray());
    QVERIFY(!form.Player2->Play());
    QVERIFY(!form.Player2->LastError().isEmpty());
    fixture.Write(S, Lines({Station511("03"), Data511()}));
    fixture.Write(T, "old");
    form.Edit1->setText(fixture.Path(S));
    form.Edit2->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);  // question, after the attention cue
    script.AnswerBox(TBoxAnswer::Enter);  // wrong format, after the attention cue
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.back().Text, QStringLiteral("Wrong file format.\nLine No 3."));

    fixture.Write(S, Lines({Station511(), Data511()}));
    script.AnswerBox(TBoxAnswer::Enter);
    script.AnswerBox(TBoxAnswer::Enter);  // success, after the success cue
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.back().Text, QStringLiteral("Conversion successfully completed"));
    QVERIFY(!form.Player1->Active());
    QVERIFY(!form.Player2->Active());
  }

  // The user's separator and formats reach the run, and are read again when the locale changes.
  void userFormatsAndLocaleChange() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write(S, Lines({Station511(), Data511()}));
    form.Edit1->setText(fixture.Path(S));
    form.Edit2->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(fixture.Read(T).contains("\t-34.25\t44.333\t"));

    fixture.Environment->Formats = {",", {"yyyy-MM-dd", "HH.mm.ss"}};
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form, &localeChange);
    script.AnswerBox(TBoxAnswer::Enter);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    QVERIFY(fixture.Read(T).contains("\t-34,25\t44,333\t"));
    QVERIFY(fixture.MemoLines().back().startsWith("2004-05-12 14.03.27- Conversion FROM "));
  }

  // Two runs in a row: the LEDs start hidden at 0 after a failure, and the maximum is set anew.
  void indicatorBetweenRuns() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write(S, Lines({Station511("03"), Data511()}));
    form.Edit1->setText(fixture.Path(S));
    form.Edit2->setText(fixture.Path(T));
    TModalScript script(&form);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(!form.VrIndicator1->isVisible());
    QCOMPARE(form.VrIndicator1->Position(), qint64{0});
    QCOMPARE(form.VrIndicator1->MaxValue(), qint64{2});

    QByteArray many = Station511("13");
    for (int i = 0; i < 12; ++i)
      many += "\r\n" + Data511();
    fixture.Write(S, many + "\r\n");
    script.AnswerBox(TBoxAnswer::Enter);
    script.AnswerBox(TBoxAnswer::Enter);
    TWindowFixture::Click(form.VrBitmapImage3);
    QVERIFY(script.AllStepsDone());
    const TSeenBox& success = script.Boxes.back();
    QVERIFY(success.IndicatorVisible);
    QCOMPARE(success.IndicatorMaxValue, qint64{13});
    QCOMPARE(success.IndicatorPosition, qint64{13});
  }
};

SONDRIX_TEST_MAIN(ConversionThroughWindowTest)
#include "ConversionThroughWindowTest.moc"
