// The small classes that stand in for the window's component packs: LEDs, gradient, sounds,
// message boxes, the user's formats and the application's title and error report.
#include <QAudioDevice>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QtEndian>
#include <stdexcept>

#include "AppTestSupport.h"
#include "AudioPlayer.h"
#include "Gradient.h"
#include "LedIndicator.h"
#include "MessageDialog.h"
#include "UserFormats.h"

using namespace sondrix;
using namespace sondrix::test;

namespace {

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return false;
  }
};

QByteArray U16(quint16 value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray U32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray Chunk(const char* tag, const QByteArray& body) {
  QByteArray chunk = QByteArray(tag) + U32(static_cast<quint32>(body.size())) + body;
  if (body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

QByteArray Fmt(quint16 formatTag, quint16 channels, quint32 rate, quint16 bits) {
  const quint16 blockAlign = static_cast<quint16>(channels * bits / 8);
  return Chunk("fmt ", U16(formatTag) + U16(channels) + U32(rate) + U32(rate * blockAlign) +
                           U16(blockAlign) + U16(bits));
}

QByteArray Riff(const QByteArray& chunks) {
  return "RIFF" + U32(static_cast<quint32>(chunks.size() + 4)) + "WAVE" + chunks;
}

QByteArray Resource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PlatformControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void indicatorLitLeds_data() {
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("shownPosition");
    QTest::addColumn<int>("lit");
    QTest::newRow("at start") << qint64{100} << qint64{0} << qint64{0} << 0;
    QTest::newRow("half") << qint64{100} << qint64{50} << qint64{50} << 9;
    QTest::newRow("just short of one LED") << qint64{180} << qint64{9} << qint64{9} << 0;
    QTest::newRow("one LED") << qint64{180} << qint64{10} << qint64{10} << 1;
    QTest::newRow("full") << qint64{120} << qint64{120} << qint64{120} << 18;
    QTest::newRow("clamped to the maximum") << qint64{5} << qint64{10} << qint64{5} << 18;
    QTest::newRow("clamped to the minimum") << qint64{100} << qint64{-3} << qint64{0} << 0;
    QTest::newRow("empty range") << qint64{0} << qint64{10} << qint64{0} << 0;
  }

  void indicatorLitLeds() {
    QFETCH(qint64, maxValue);
    QFETCH(qint64, position);
    QFETCH(qint64, shownPosition);
    QFETCH(int, lit);
    TLedIndicator indicator;
    QCOMPARE(indicator.Leds(), 18);
    QCOMPARE(indicator.Step(), qint64{10});
    QCOMPARE(indicator.MinValue(), qint64{0});
    QCOMPARE(indicator.MaxValue(), qint64{100});
    indicator.SetMaxValue(maxValue);
    indicator.SetPosition(position);
    QCOMPARE(indicator.Position(), shownPosition);
    QCOMPARE(indicator.LitLeds(), lit);
  }

  void indicatorStepsAndLowersToTheMaximum() {
    TLedIndicator indicator;
    indicator.SetMaxValue(25);
    indicator.StepIt();
    indicator.StepIt();
    QCOMPARE(indicator.Position(), qint64{20});
    indicator.StepIt();
    QCOMPARE(indicator.Position(), qint64{25});
    indicator.SetMaxValue(7);
    QCOMPARE(indicator.Position(), qint64{7});
    indicator.SetMaxValue(100);
    QCOMPARE(indicator.Position(), qint64{7});
  }

  // Drawn at once while the thread is held, and only when the lit LEDs change.
  void indicatorRepaintsAtOnceOnlyWhenTheLitLedsChange() {
    QWidget window;
    window.resize(340, 20);
    auto* indicator = new TLedIndicator(&window);
    indicator->setGeometry(5, 5, 330, 9);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    TPaintCounter paints(indicator);
    indicator->SetMaxValue(1800);
    indicator->SetPosition(50);  // still no LED lit
    QCOMPARE(paints.Count, 0);
    indicator->SetPosition(100);  // first LED
    QCOMPARE(paints.Count, 1);
    for (int i = 0; i < 9; ++i)
      indicator->StepIt();  // 190: still one LED
    QCOMPARE(paints.Count, 1);
    indicator->StepIt();  // 200: two LEDs
    QCOMPARE(paints.Count, 2);
    indicator->hide();
    indicator->SetPosition(1800);
    QCOMPARE(paints.Count, 2);
  }

  void indicatorLook() {
    TLedIndicator indicator;
    indicator.resize(330, 9);
    indicator.SetPosition(50);
    QCOMPARE(indicator.Percent1(), 100);
    QCOMPARE(indicator.Percent2(), 0);
    const QImage image = indicator.grab().toImage();
    const QRect first = indicator.LedRect(0);
    const QRect last = indicator.LedRect(17);
    QCOMPARE(first.left(), 0);
    QCOMPARE(last.right(), 329);
    QCOMPARE(image.pixelColor(first.topLeft()), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(first.topLeft() + QPoint(1, 1)), QColor(192, 192, 192));
    // Lit faces run from yellow to olive, unlit ones from sky blue to blue.
    const QPoint faceTop(first.center().x(), 2), faceBottom(first.center().x(), 6);
    QCOMPARE(image.pixelColor(faceTop), QColor(Qt::yellow));
    QCOMPARE(image.pixelColor(faceBottom), QColor(128, 128, 0));
    const QPoint unlitTop(last.center().x(), 2), unlitBottom(last.center().x(), 6);
    QCOMPARE(image.pixelColor(unlitTop), QColor(166, 202, 240));
    QCOMPARE(image.pixelColor(unlitBottom), QColor(Qt::blue));
    // The ninth LED is the last one lit at half range.
    QCOMPARE(image.pixelColor(indicator.LedRect(8).center().x(), 2), QColor(Qt::yellow));
    QCOMPARE(image.pixelColor(indicator.LedRect(9).center().x(), 2), QColor(166, 202, 240));
  }

  void gradientFollowsTheBottomEdge() {
    QWidget parent;
    parent.resize(200, 100);
    auto* gradient = new TGradient(&parent);
    gradient->AlignToBottom(17);
    QCOMPARE(gradient->geometry(), QRect(0, 83, 200, 17));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    parent.resize(300, 150);
    QCOMPARE(gradient->geometry(), QRect(0, 133, 300, 17));
    const QImage image = gradient->grab().toImage();
    QCOMPARE(image.pixelColor(10, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(10, 16), QColor(128, 128, 128));
    QVERIFY(image.pixelColor(10, 8).red() < 255 && image.pixelColor(10, 8).red() > 128);
  }

  void parseWave_data() {
    QTest::addColumn<QByteArray>("wave");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<int>("sampleBytes");
    const QByteArray samples(40, '\x11');
    QTest::newRow("16-bit stereo") << Riff(Fmt(1, 2, 22050, 16) + Chunk("data", samples)) << true
                                   << 2 << 22050 << int(QAudioFormat::Int16) << 40;
    QTest::newRow("8-bit mono, after a list chunk of odd size")
        << Riff(Chunk("LIST", "abc") + Fmt(1, 1, 8000, 8) + Chunk("data", samples)) << true << 1
        << 8000 << int(QAudioFormat::UInt8) << 40;
    QTest::newRow("compressed") << Riff(Fmt(3, 2, 22050, 32) + Chunk("data", samples)) << false << 0
                                << 0 << 0 << 0;
    QTest::newRow("24 bits") << Riff(Fmt(1, 2, 22050, 24) + Chunk("data", samples)) << false << 0
                             << 0 << 0 << 0;
    QTest::newRow("data before fmt")
        << Riff(Chunk("data", samples) + Fmt(1, 2, 22050, 16)) << false << 0 << 0 << 0 << 0;
    QTest::newRow("truncated data")
        << Riff(Fmt(1, 2, 22050, 16) + Chunk("data", samples)).chopped(10) << false << 0 << 0 << 0
        << 0;
    QTest::newRow("not RIFF") << QByteArray("RIFX....WAVEfmt ") << false << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << 0;
  }

  void parseWave() {
    QFETCH(QByteArray, wave);
    QFETCH(bool, valid);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, sampleFormat);
    QFETCH(int, sampleBytes);
    const std::optional<TWaveSound> sound = ParseWave(wave);
    QCOMPARE(sound.has_value(), valid);
    if (!valid) return;
    QCOMPARE(sound->Format.channelCount(), channels);
    QCOMPARE(sound->Format.sampleRate(), rate);
    QCOMPARE(int(sound->Format.sampleFormat()), sampleFormat);
    QCOMPARE(sound->Samples.size(), sampleBytes);
  }

  void builtInCues_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("sampleBytes");
    QTest::newRow("attention") << ":/sounds/attention.wav" << 96924;
    QTest::newRow("success") << ":/sounds/success.wav" << 80764;
  }

  void builtInCues() {
    QFETCH(QString, path);
    QFETCH(int, sampleBytes);
    TWindowFixture fixture;  // loads the assets
    const std::optional<TWaveSound> sound = ParseWave(Resource(path));
    QVERIFY(sound.has_value());
    QCOMPARE(sound->Format.channelCount(), 2);
    QCOMPARE(sound->Format.sampleRate(), 22050);
    QCOMPARE(sound->Format.sampleFormat(), QAudioFormat::Int16);
    QCOMPARE(sound->Samples.size(), sampleBytes);
  }

  void playerRefusesWhatItCannotPlay() {
    TAudioPlayer player;
    player.SetWave("not a sound");
    QVERIFY(!player.Play());
    QVERIFY(!player.Active());
    QVERIFY(!player.LastError().isEmpty());
  }

  void playerDoesNotRestartWhileActive() {
    const bool required = qEnvironmentVariableIntValue("SONDRIX_REQUIRE_AUDIO") != 0;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
      if (required) QFAIL("no audio output, though a sound server was started for the tests");
      QSKIP("no audio output; run the tests under tools/with-test-audio.sh");
    }
    TAudioPlayer player;
    player.SetWave(Riff(Fmt(1, 2, 22050, 16) + Chunk("data", QByteArray(88200, '\0'))));
    QVERIFY2(player.Play(), qPrintable(player.LastError()));
    QVERIFY(player.Active());
    QVERIFY(player.Play());
    QVERIFY(player.Active());
    QTRY_VERIFY_WITH_TIMEOUT(!player.Active(), 5000);
  }

  void boxKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("warning") << int(TMessageKind::Warning) << "Warning"
                             << int(QMessageBox::Warning);
    QTest::newRow("error") << int(TMessageKind::Error) << "Error" << int(QMessageBox::Critical);
    QTest::newRow("information") << int(TMessageKind::Information) << "Information"
                                 << int(QMessageBox::Information);
    QTest::newRow("confirmation") << int(TMessageKind::Confirmation) << "Confirm"
                                  << int(QMessageBox::Question);
  }

  // The caption and icon a real box of each kind shows.
  void boxKinds() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    TModalScript script;
    script.AnswerBox(TBoxAnswer::Enter);
    ShowMessageDialog(nullptr, "Text", static_cast<TMessageKind>(kind), TMessageButtons::Ok);
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.front().Caption, caption);
    QCOMPARE(int(script.Boxes.front().Icon), icon);
  }

  void boxText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << "a\nb";
    QTest::newRow("lone CR") << QByteArray("Wrong file format.\rLine No 17.")
                             << "Wrong file format.\nLine No 17.";
    QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb";
    QTest::newRow("empty line") << QByteArray("a\r\n\r\nb") << "a\n\nb";
    QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << "a\n\nb";
    QTest::newRow("markup stays text") << QByteArray("<b>x</b>") << "<b>x</b>";
  }

  void boxText() {
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QCOMPARE(MessageBoxText(text.toStdString()), shown);
  }

  void boxAnswers_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    const int ok = int(TMessageButtons::Ok), yesNo = int(TMessageButtons::YesNo);
    QTest::newRow("OK by Enter") << ok << int(TBoxAnswer::Enter) << int(TMessageAnswer::Ok);
    QTest::newRow("OK by Esc") << ok << int(TBoxAnswer::Escape) << int(TMessageAnswer::Ok);
    // Enter alone never answers Yes: No is the default of a question.
    QTest::newRow("No by Enter") << yesNo << int(TBoxAnswer::Enter) << int(TMessageAnswer::No);
    QTest::newRow("No by Esc") << yesNo << int(TBoxAnswer::Escape) << int(TMessageAnswer::No);
    QTest::newRow("Yes clicked") << yesNo << int(TBoxAnswer::ClickYes) << int(TMessageAnswer::Yes);
    QTest::newRow("No clicked") << yesNo << int(TBoxAnswer::ClickNo) << int(TMessageAnswer::No);
    QTest::newRow("closed: No") << yesNo << int(TBoxAnswer::CloseWindow) << int(TMessageAnswer::No);
  }

  void boxAnswers() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QFETCH(int, expected);
    // The owner sits in a corner; the box still opens in the middle of the screen.
    QWidget owner;
    owner.setGeometry(0, 0, 100, 100);
    owner.show();
    TModalScript script;
    script.AnswerBox(static_cast<TBoxAnswer>(answer));
    const TMessageAnswer got = ShowMessageDialog(&owner, "Question?", TMessageKind::Confirmation,
                                                 static_cast<TMessageButtons>(buttons));
    QCOMPARE(int(got), expected);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    QVERIFY((script.Boxes.front().Centre - screenCentre).manhattanLength() <= 2);
  }

  void userFormatsOfALocale() {
    const TUserFormats german = UserFormatsOf(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(german.DecimalSeparator, std::string(","));
    QCOMPARE(UserFormatsOf(QLocale::c()).DecimalSeparator, std::string("."));
  }

  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/sondrix"
                               << "Sondrix";
    QTest::newRow("upper case with dots") << "C:/Programs/ABC.DEF.EXE"
                                          << "Abc";
    QTest::newRow("mixed case") << "/opt/SonDrix.bin"
                                << "Sondrix";
    QTest::newRow("no folder") << "sondrix"
                               << "Sondrix";
    QTest::newRow("leading dot") << "/home/u/.hidden"
                                 << "";
  }

  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
  }

  void defaultErrorReport_data() {
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("period added") << QByteArray("File not found") << "File not found.";
    QTest::newRow("I/O error") << QByteArray("I/O error 32") << "I/O error 32.";
    QTest::newRow("ends with a period") << QByteArray("Done.") << "Done.";
    QTest::newRow("ends with a blank") << QByteArray("Done ") << "Done ";
    QTest::newRow("empty") << QByteArray() << "";
  }

  void defaultErrorReport() {
    QFETCH(QByteArray, failure);
    QFETCH(QString, shown);
    TModalScript script;
    script.AnswerBox(TBoxAnswer::Enter);
    ShowDefaultErrorReport(failure.toStdString());
    QVERIFY(script.AllStepsDone());
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, ApplicationTitle());
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Text, shown);
    QCOMPARE(box.Buttons, QStringList{"OK"});
  }

  // A failure leaving a guarded handler ends in the report, and the program goes on.
  void failureLeavingAnEventHandler() {
    TModalScript script;
    script.AnswerBox(TBoxAnswer::Escape);
    bool after = false;
    RunGuarded([] { throw std::runtime_error("Invalid filename"); });
    after = true;
    QVERIFY(script.AllStepsDone());
    QVERIFY(after);
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    QCOMPARE(script.Boxes[0].Text, QStringLiteral("Invalid filename."));
    QCOMPARE(script.Boxes[0].Caption, ApplicationTitle());
  }

  // On a screen of device pixel ratio 2 the shade has a row per device pixel, and the pictures
  // come from their finer files rather than being scaled up.
  void crispAtDevicePixelRatio2() {
    QImage shade(QSize(20, 34), QImage::Format_RGB32);
    shade.setDevicePixelRatio(2.0);
    {
      QPainter painter(&shade);
      PaintVerticalShade(painter, QRect(0, 0, 10, 17), colours::White, colours::Gray);
    }
    QCOMPARE(shade.pixelColor(5, 0), QColor(Qt::white));
    QCOMPARE(shade.pixelColor(5, 33), QColor(128, 128, 128));
    for (int row = 1; row < 34; ++row)
      QVERIFY2(shade.pixelColor(5, row).red() < shade.pixelColor(5, row - 1).red(),
               qPrintable(QString::number(row)));

    TWindowFixture fixture;  // loads the assets
    const TPictureList& list = *Part<TPictureList>(*fixture.Form, "ButtonPictures");
    for (int index = 0; index < list.Count(); ++index) {
      const QPixmap plain = list.BitmapFor(index, 1.0);
      const QPixmap fine = list.BitmapFor(index, 2.0);
      QCOMPARE(plain.size(), QSize(45, 45));
      QCOMPARE(fine.size(), QSize(90, 90));
      QCOMPARE(fine.devicePixelRatio(), 2.0);
      QCOMPARE(list.BitmapSize(index), QSize(45, 45));
      // Drawn, not scaled: the fine picture is no pixel-doubled copy of the plain one.
      const QImage doubled = plain.toImage().scaled(90, 90).convertToFormat(QImage::Format_RGB32);
      QVERIFY(fine.toImage().convertToFormat(QImage::Format_RGB32) != doubled);
    }
  }
};

SONDRIX_TEST_MAIN(PlatformControlsTest)
#include "PlatformControlsTest.moc"
