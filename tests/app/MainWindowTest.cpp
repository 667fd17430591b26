// The window as the user sees it: frame, controls, start-up line, hover pictures, About, Exit
// and the two file pickers.
#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "AppTestSupport.h"
#include "HelpWindow.h"
#include "MessageDialog.h"
#include "RunProgress.h"
#include "SondrixVersion.h"
#include "sondrix/LayoutCatalog.h"

using namespace sondrix;
using namespace sondrix::test;

namespace {

QColor PixelAt(QWidget& widget, QPoint where) {
  return widget.grab().toImage().pixelColor(where);
}

std::vector<int> Pictures(const TMainWindow& form) {
  return {Part<TImageButton>(form, "SourceButton")->BitmapIndex(),
          Part<TImageButton>(form, "TargetButton")->BitmapIndex(),
          Part<TImageButton>(form, "ConvertButton")->BitmapIndex(),
          Part<TImageButton>(form, "SettingsButton")->BitmapIndex(),
          Part<TImageButton>(form, "AboutButton")->BitmapIndex(),
          Part<TImageButton>(form, "ExitButton")->BitmapIndex()};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowFrame() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Sondrix - 2004"));
    QCOMPARE(form.size(), QSize(344, 184));
    // The classic size is the default and the smallest; the window can grow.
    QCOMPARE(form.minimumSize(), QSize(344, 184));
    QVERIFY(form.maximumWidth() > 344 && form.maximumHeight() > 184);
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2((form.frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window at %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // The icon in every size drawn for it, none scaled up by the desktop.
    const QList<QSize> iconSizes = form.windowIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256})
      QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    // White where no control lies.
    QCOMPARE(PixelAt(form, QPoint(58, 60)), QColor(Qt::white));
  }

  void controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("shown");
    const auto row = [](const char* name, QRect geometry, bool shown) {
      QTest::newRow(name) << QString::fromLatin1(name) << geometry << shown;
    };
    row("FooterGradient", QRect(0, 167, 344, 17), true);
    row("SourceButton", QRect(8, 8, 45, 45), true);
    row("SourceLabel", QRect(64, 13, 70, 16), true);
    row("TargetLabel", QRect(64, 69, 68, 16), true);
    row("TargetButton", QRect(8, 64, 45, 45), true);
    row("ProgressLeds", QRect(8, 171, 330, 9), false);
    row("ConvertButton", QRect(8, 120, 45, 45), true);
    row("SettingsButton", QRect(233, 120, 45, 45), false);
    row("AboutButton", QRect(291, 120, 45, 45), true);
    row("ExitButton", QRect(244, 120, 45, 45), false);
    row("SourcePathEdit", QRect(64, 32, 273, 19), true);
    row("TargetPathEdit", QRect(64, 88, 273, 19), true);
    row("LogView", QRect(64, 120, 222, 45), true);
  }

  void controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, shown);
    TWindowFixture fixture;
    auto* control = fixture.Form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isVisible(), shown);
  }

  // A larger window gives the paths and the log the room: they grow with it, About and the LEDs
  // keep to the right and the bottom edges, and back at the default size all is as before.
  void controlsFollowTheWindowSize() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    // The small buttons keep to the boxes' right edge, the manual's left of the data view's; the
    // hidden buttons keep their places left of About.
    const auto cornerFollows = [&form](int right) {
      const QRect view = Part<QToolButton>(form, "DataViewButton")->geometry();
      const QRect help = Part<QToolButton>(form, "HelpButton")->geometry();
      const QPoint about = Part<TImageButton>(form, "AboutButton")->pos();
      return view.x() + view.width() == right && view.y() == 9 && view.height() == 19 &&
             help.x() + help.width() + 4 == view.x() && help.y() == 9 &&
             Part<TImageButton>(form, "SettingsButton")->pos() == about - QPoint(58, 0) &&
             Part<TImageButton>(form, "ExitButton")->pos() == about - QPoint(47, 0);
    };
    QVERIFY(cornerFollows(337));
    form.resize(644, 384);
    QTRY_COMPARE(form.size(), QSize(644, 384));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->geometry(), QRect(64, 32, 573, 19));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->geometry(), QRect(64, 88, 573, 19));
    QCOMPARE(Part<QPlainTextEdit>(form, "LogView")->geometry(), QRect(64, 120, 522, 245));
    QCOMPARE(Part<TImageButton>(form, "AboutButton")->pos(), QPoint(591, 120));
    QCOMPARE(Part<TLedIndicator>(form, "ProgressLeds")->geometry(), QRect(8, 371, 630, 9));
    QCOMPARE(Part<TGradient>(form, "FooterGradient")->geometry(), QRect(0, 367, 644, 17));
    QVERIFY(cornerFollows(637));
    form.resize(344, 184);
    QTRY_COMPARE(form.size(), QSize(344, 184));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->geometry(), QRect(64, 32, 273, 19));
    QCOMPARE(Part<TImageButton>(form, "AboutButton")->pos(), QPoint(291, 120));
    QVERIFY(cornerFollows(337));
  }

  // A path too long for its box is shown whole in the box's hint.
  void pathHintsShowTheWholePath() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QString longFolder = "/data/" + QString(120, QLatin1Char('d')) + "/cruise-0042";
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), longFolder + ".dat");
    QVERIFY2(Part<QLineEdit>(form, "SourcePathEdit")->toolTip().startsWith(longFolder + ".dat\n"),
             qPrintable(Part<QLineEdit>(form, "SourcePathEdit")->toolTip()));
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->toolTip().contains("layout 511"));
    QVERIFY2(Part<QLineEdit>(form, "TargetPathEdit")->toolTip().startsWith(longFolder + ".txt\n"),
             qPrintable(Part<QLineEdit>(form, "TargetPathEdit")->toolTip()));
    Part<QLineEdit>(form, "TargetPathEdit")->clear();
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->toolTip(),
             Part<QLineEdit>(form, "TargetPathEdit")->accessibleDescription());
  }

  // Later controls lie over earlier ones: the gradient under all, then each path's row, then the
  // run's row, the hidden buttons under About.
  void stackingFollowsCreationOrder() {
    TWindowFixture fixture;
    const QStringList order{"FooterGradient", "SourceButton",   "SourceLabel",    "SourcePathEdit",
                            "TargetButton",   "TargetLabel",    "TargetPathEdit", "ProgressLeds",
                            "ConvertButton",  "SettingsButton", "AboutButton",    "ExitButton",
                            "LogView"};
    QStringList stacked;
    for (QObject* child : fixture.Form->children()) {
      if (order.contains(child->objectName())) stacked << child->objectName();
    }
    QCOMPARE(stacked, order);
  }

  void texts() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QCOMPARE(Part<QLabel>(form, "SourceLabel")->text(), QStringLiteral("&Source file"));
    QCOMPARE(Part<QLabel>(form, "TargetLabel")->text(), QStringLiteral("&Target file"));
    for (QWidget* control : {static_cast<QWidget*>(Part<QLabel>(form, "SourceLabel")),
                             static_cast<QWidget*>(Part<QLabel>(form, "TargetLabel")),
                             static_cast<QWidget*>(Part<QPlainTextEdit>(form, "LogView"))}) {
      QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
    }
    QCOMPARE(Part<QLabel>(form, "SourceLabel")->font().pixelSize(), 13);
    QCOMPARE(Part<QLabel>(form, "TargetLabel")->font().pixelSize(), 13);
    QCOMPARE(Part<QPlainTextEdit>(form, "LogView")->font().pixelSize(), 9);
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->font().family(),
             QStringLiteral("MS Sans Serif"));
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->text().isEmpty());
    QVERIFY(Part<QLineEdit>(form, "TargetPathEdit")->text().isEmpty());
    QVERIFY(Part<QPlainTextEdit>(form, "LogView")->isReadOnly());
    QCOMPARE(Part<QPlainTextEdit>(form, "LogView")->verticalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOn);
    QCOMPARE(Part<QPlainTextEdit>(form, "LogView")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Typed paths have no length limit.
    const QString longPath(40000, QLatin1Char('x'));
    Part<QLineEdit>(form, "SourcePathEdit")->setText(longPath);
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), longPath);
  }

  // The window speaks the language of the user's locale: the suite runs under C.UTF-8 (English)
  // and this test once more under ru_RU.UTF-8 (app.WindowInRussian).
  void languageFollowsTheLocale() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const bool russian = QLocale::system().language() == QLocale::Russian;
    QCOMPARE(Part<QLabel>(form, "SourceLabel")->text(),
             russian ? QStringLiteral("&Исходный файл") : "&Source file");
    QCOMPARE(Part<QLabel>(form, "TargetLabel")->text(),
             russian ? QStringLiteral("&Выходной файл") : "&Target file");
    QCOMPARE(MessageCaption(TMessageKind::Confirmation),
             russian ? QStringLiteral("Подтверждение") : "Confirm");
    QVERIFY(Part<TImageButton>(form, "ConvertButton")
                ->Hint()
                .startsWith(russian ? QStringLiteral("Преобразовать как") : "Convert as"));
    // A label's text is never cut: it is as wide as its text needs.
    for (QLabel* label : {Part<QLabel>(form, "SourceLabel"), Part<QLabel>(form, "TargetLabel")})
      QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    // F1 opens the manual in the same language.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    QTRY_VERIFY(Part<THelpWindow>(form, "HelpWindow") != nullptr &&
                Part<THelpWindow>(form, "HelpWindow")->isVisible());
    const QString manual = Part<THelpWindow>(form, "HelpWindow")->Browser->toPlainText();
    QVERIFY2(manual.contains(russian ? QStringLiteral("Преобразование одного файла")
                                     : QStringLiteral("Converting one file")),
             qPrintable(manual.left(200)));
    QCOMPARE(Part<QToolButton>(form, "HelpButton")->text(),
             russian ? QStringLiteral("Справка") : "Help");
    // Whole, inside the window, clear of the label and of the data view's button.
    QVERIFY(Part<QToolButton>(form, "HelpButton")->width() >=
            Part<QToolButton>(form, "HelpButton")->sizeHint().width());
    QVERIFY(!Part<QToolButton>(form, "HelpButton")
                 ->geometry()
                 .intersects(Part<QLabel>(form, "SourceLabel")->geometry()));
    QVERIFY(!Part<QToolButton>(form, "HelpButton")
                 ->geometry()
                 .intersects(Part<QToolButton>(form, "DataViewButton")->geometry()));
    QVERIFY(form.rect().contains(Part<QToolButton>(form, "HelpButton")->geometry()));

    // Under Russian, no English word in what a screen reader is told of the window and the
    // manual's window, nor in their hints and the log pane: names, keys and file patterns aside.
    if (russian) {
      QStringList texts{Part<QPlainTextEdit>(form, "LogView")->toPlainText(),
                        Part<THelpWindow>(form, "HelpWindow")->windowTitle()};
      std::vector<QAccessibleInterface*> pending{
          QAccessible::queryAccessibleInterface(&form),
          QAccessible::queryAccessibleInterface(Part<THelpWindow>(form, "HelpWindow"))};
      while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        texts << node->text(QAccessible::Name) << node->text(QAccessible::Description);
        if (auto* widget = qobject_cast<QWidget*>(node->object())) texts << widget->toolTip();
        for (int i = 0; i < node->childCount(); ++i)
          pending.push_back(node->child(i));
      }
      static const QRegularExpression names(
          QStringLiteral(R"(Sondrix|TGM-3M|ODV|NetCDF|Ctrl\+\w|F1|Esc|\(\*(\.\w+)?\))"));
      static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
      QStringList left;
      for (QString text : texts) {
        text.remove(names);
        if (text.contains(latinWord)) left << text;
      }
      QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(" | "))));
    }
    Part<THelpWindow>(form, "HelpWindow")->close();
  }

  void controlColours_data() {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("SourcePathEdit ground") << QPoint(300, 41) << QColor(228, 228, 228);
    QTest::newRow("TargetPathEdit ground") << QPoint(300, 97) << QColor(228, 228, 228);
    // The source box has the focus at the start and shows it by its frame.
    QTest::newRow("TargetPathEdit border") << QPoint(64, 97) << QColor(Qt::black);
    QTest::newRow("SourcePathEdit focus frame") << QPoint(64, 41) << QColor(22, 44, 112);
    QTest::newRow("LogView ground") << QPoint(200, 160) << QColor(202, 223, 247);
    QTest::newRow("gradient top") << QPoint(172, 167) << QColor(Qt::white);
  }

  void controlColours() {
    QFETCH(QPoint, where);
    QFETCH(QColor, colour);
    TWindowFixture fixture;
    QCOMPARE(PixelAt(*fixture.Form, where), colour);
  }

  void gradientDarkensDownwards() {
    TWindowFixture fixture;
    const QImage image = fixture.Form->grab().toImage();
    const int top = image.pixelColor(2, 167).red();
    const int bottom = image.pixelColor(2, 183).red();
    QCOMPARE(top, 255);
    QCOMPARE(bottom, 128);
    QVERIFY(image.pixelColor(2, 175).red() < top && image.pixelColor(2, 175).red() > bottom);
  }

  void imageButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("normal");
    QTest::newRow("source picker") << "SourceButton"
                                   << "Specify file" << 0;
    QTest::newRow("target picker") << "TargetButton"
                                   << "Specify file" << 0;
    QTest::newRow("Convert") << "ConvertButton"
                             << "Convert" << 2;
    QTest::newRow("settings") << "SettingsButton" << QStringLiteral("Настройки") << 4;
    QTest::newRow("About") << "AboutButton"
                           << "About" << 6;
    QTest::newRow("Exit") << "ExitButton"
                          << "Exit" << 8;
  }

  void imageButtons() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(int, normal);
    TWindowFixture fixture;
    auto* button = fixture.Form->findChild<TImageButton*>(name);
    QVERIFY(button != nullptr);
    // Convert's hint goes on to name the layout of the next run.
    QVERIFY2(button->Hint().startsWith(hint), qPrintable(button->Hint()));
    QCOMPARE(button->BitmapIndex(), normal);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // Reached by Tab while shown; a click leaves the focus where it was.
    QCOMPARE(button->focusPolicy(), button->isVisible() ? Qt::TabFocus : Qt::NoFocus);
    QVERIFY2(!button->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
    // Drawn unscaled: the button shows exactly its picture.
    const QImage picture = button->BitmapList()->Bitmap(normal).toImage();
    QCOMPARE(picture.size(), QSize(45, 45));
    QCOMPARE(button->grab().toImage().convertToFormat(QImage::Format_RGB32),
             picture.convertToFormat(QImage::Format_RGB32));
  }

  // A button that does nothing during a run looks it: its picture is drawn faded.
  void disabledButtonLooksIt() {
    TWindowFixture fixture;
    TImageButton* convert = Part<TImageButton>(*fixture.Form, "ConvertButton");
    const QImage enabled = convert->grab().toImage();
    convert->setEnabled(false);
    const QImage disabled = convert->grab().toImage();
    QVERIFY(disabled != enabled);
    // Lighter as a whole: the wash is white.
    const auto lightness = [](const QImage& image) {
      qint64 sum = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
          sum += image.pixelColor(x, y).lightness();
      }
      return sum;
    };
    QVERIFY2(
        lightness(disabled) > lightness(enabled),
        qPrintable(QStringLiteral("%1 -> %2").arg(lightness(enabled)).arg(lightness(disabled))));
  }

  // The LEDs follow a walk as the run's host tallies its steps: a walk that steps by the sum of
  // its rows in one call (rows converted on the writer's thread) leaves the LEDs, their share and
  // their hint where as many single steps, or uneven chunks, leave them, each stopping at the
  // maximum.
  void progressStepsBySum() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    auto& leds = *Part<TLedIndicator>(form, "ProgressLeds");
    struct TShown {
      qint64 Position;
      int Lit;
      QString Hint;
    };
    const auto show = [&](const TRunProgressMeter& meter) {
      TRunProgress progress{.Visible = true};
      meter.ShowOn(progress);
      form.ShowProgress(progress);
      return TShown{leds.Position(), leds.LitLeds(), leds.toolTip()};
    };
    for (const std::int64_t steps : {0, 1, 4, 20, 99, 100, 130}) {
      TRunProgressMeter oneByOne, inOne, inChunks;
      for (TRunProgressMeter* meter : {&oneByOne, &inOne, &inChunks})
        meter->SetMaxValue(100);
      for (std::int64_t step = 0; step < steps; ++step)
        oneByOne.StepBy(1);
      inOne.StepBy(steps);
      for (std::int64_t left = steps; left > 0; left -= 7)
        inChunks.StepBy(std::min<std::int64_t>(left, 7));
      const TShown single = show(oneByOne);
      const QByteArray row = QByteArray::number(steps) + " steps";
      QCOMPARE(single.Position, std::min<qint64>(steps, 100));
      QVERIFY2(single.Hint == QStringLiteral("%1 % of the source converted").arg(single.Position),
               qPrintable(single.Hint));
      for (const TShown& other : {show(inOne), show(inChunks)}) {
        QVERIFY2(other.Position == single.Position && other.Lit == single.Lit &&
                     other.Hint == single.Hint,
                 row.constData());
      }
    }
    QCOMPARE(leds.LitLeds(), 18);

    // A batch's file moves the LEDs over its own share of the batch only, and never back.
    TRunProgress batch{.Visible = true, .MaxValue = TRunProgressMeter::BatchScale};
    TRunProgressMeter first(0.0, 0.25), second(0.25, 0.75);
    first.SetMaxValue(10);
    for (int step = 0; step < 10; ++step)
      first.StepBy(1);
    first.ShowOn(batch);
    QCOMPARE(batch.Position, TRunProgressMeter::BatchScale / 4);
    second.SetMaxValue(10);
    second.StepBy(2);
    second.StepBy(3);
    second.ShowOn(batch);
    QCOMPARE(batch.Position, TRunProgressMeter::BatchScale * 5 / 8);
    second.SetPosition(0);
    second.ShowOn(batch);
    QCOMPARE(batch.Position, TRunProgressMeter::BatchScale * 5 / 8);
    form.ShowProgress(batch);
    QCOMPARE(leds.Position(), TRunProgressMeter::BatchScale * 5 / 8);
  }

  // Tab runs through every visible control: each path, then its picker; Convert; the log;
  // About. Space and Enter work a focused image button, which shows its focus.
  void keyboard() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Part<QLineEdit>(form, "SourcePathEdit")->setFocus();
    const std::vector<QWidget*> order{
        Part<QLineEdit>(form, "SourcePathEdit"),   Part<TImageButton>(form, "SourceButton"),
        Part<QLineEdit>(form, "TargetPathEdit"),   Part<TImageButton>(form, "TargetButton"),
        Part<TImageButton>(form, "ConvertButton"), Part<QPlainTextEdit>(form, "LogView"),
        Part<TImageButton>(form, "AboutButton"),   Part<QLineEdit>(form, "SourcePathEdit")};
    for (std::size_t i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }

    const QImage unfocused = Part<TImageButton>(form, "AboutButton")->grab().toImage();
    Part<TImageButton>(form, "AboutButton")->setFocus();
    QVERIFY(Part<TImageButton>(form, "AboutButton")->grab().toImage() != unfocused);
    fixture.Script->Answers = {TMessageAnswer::Ok, TMessageAnswer::Ok, TMessageAnswer::Ok};
    QTest::keyClick(Part<TImageButton>(form, "AboutButton"), Qt::Key_Space);
    QTest::keyClick(Part<TImageButton>(form, "AboutButton"), Qt::Key_Return);
    QTest::keyClick(Part<TImageButton>(form, "AboutButton"), Qt::Key_Enter);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{3});
    QCOMPARE(fixture.Script->Unexpected, 0);
    QTest::keyClick(Part<TImageButton>(form, "AboutButton"), Qt::Key_A);
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{3});
    // A click does not take the focus from the edit box being typed in.
    Part<QLineEdit>(form, "SourcePathEdit")->setFocus();
    fixture.Script->Answers = {TMessageAnswer::Ok};
    TWindowFixture::Click(Part<TImageButton>(form, "AboutButton"));
    QCOMPARE(QApplication::focusWidget(), Part<QLineEdit>(form, "SourcePathEdit"));
  }

  // The pickers, help and quitting have the desktop's usual keys, wherever the focus is.
  void shortcutKeys_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("opens");
    const auto row = [](const char* name, QKeyCombination key, const char* focus,
                        const char* opens) {
      QTest::newRow(name) << key << QString::fromLatin1(focus) << QString::fromLatin1(opens);
    };
    row("Ctrl+O in a path box", Qt::CTRL | Qt::Key_O, "TargetPathEdit", "SourceDialog");
    row("Ctrl+O on a button", Qt::CTRL | Qt::Key_O, "ConvertButton", "SourceDialog");
    row("Ctrl+S in a path box", Qt::CTRL | Qt::Key_S, "SourcePathEdit", "TargetDialog");
    row("Ctrl+S in the log", Qt::CTRL | Qt::Key_S, "LogView", "TargetDialog");
    row("F1 in a path box", QKeyCombination(Qt::Key_F1), "SourcePathEdit", "HelpWindow");
    row("F1 on a button", QKeyCombination(Qt::Key_F1), "AboutButton", "HelpWindow");
    row("Ctrl+Q", Qt::CTRL | Qt::Key_Q, "SourcePathEdit", "quit");
  }

  void shortcutKeys() {
    QFETCH(QKeyCombination, key);
    QFETCH(QString, focus);
    QFETCH(QString, opens);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TModalScript script(&form);
    QString opened;
    script.WorkFileDialog([&opened](QFileDialog& dialog) {
      opened = dialog.objectName();
      dialog.reject();
    });
    form.findChild<QWidget*>(focus)->setFocus();
    QTest::keyClick(&form, key.key(), key.keyboardModifiers());
    if (opens == QStringLiteral("quit")) {
      QTRY_VERIFY(!form.isVisible());
    } else if (opens == QStringLiteral("HelpWindow")) {
      QTRY_VERIFY(Part<THelpWindow>(form, "HelpWindow") != nullptr &&
                  Part<THelpWindow>(form, "HelpWindow")->isVisible());
      QVERIFY(!Part<THelpWindow>(form, "HelpWindow")->Browser->toPlainText().isEmpty());
      Part<THelpWindow>(form, "HelpWindow")->close();
    } else {
      QTRY_COMPARE(opened, opens);
    }
  }

  // Alt and the underlined letter of a label go to its path box.
  void labelMnemonics() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Part<TImageButton>(form, "ConvertButton")->setFocus();
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Part<QLineEdit>(form, "TargetPathEdit"));
    QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Part<QLineEdit>(form, "SourcePathEdit"));
    // A screen reader reads the label without the marker.
    QCOMPARE(QAccessible::queryAccessibleInterface(Part<QLabel>(form, "SourceLabel"))
                 ->text(QAccessible::Name),
             QStringLiteral("Source file"));
  }

  // A file chosen in a picker moves the focus on, so that Enter does not open the picker again;
  // a cancelled picker leaves it where it was.
  void focusMovesOnAfterAPicker_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("focus");
    QTest::newRow("source chosen") << "SourceButton" << true << "TargetPathEdit";
    QTest::newRow("source cancelled") << "SourceButton" << false << "SourceButton";
    QTest::newRow("target chosen") << "TargetButton" << true << "ConvertButton";
    QTest::newRow("target cancelled") << "TargetButton" << false << "TargetButton";
  }

  void focusMovesOnAfterAPicker() {
    QFETCH(QString, picker);
    QFETCH(bool, chosen);
    QFETCH(QString, focus);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write("st.dat", "x");
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      if (!chosen) {
        dialog.reject();
        return;
      }
      dialog.setDirectory(fixture.Path(""));
      ChooseFile(dialog, QStringLiteral("st.dat"));
    });
    auto* button = form.findChild<TImageButton*>(picker);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(script.AllStepsDone());
    // The window's own focus: the offscreen platform gives the window no activation back.
    QTRY_COMPARE(form.focusWidget()->objectName(), focus);
  }

  // What a screen reader is told of each control, through Qt's accessibility interfaces.
  void accessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");  // a part of it
    QTest::addColumn<int>("role");
    const int button = int(QAccessible::Button);
    QTest::newRow("SourcePathEdit") << "SourcePathEdit"
                                    << "Source file"
                                    << "layout 511" << int(QAccessible::EditableText);
    QTest::newRow("TargetPathEdit") << "TargetPathEdit"
                                    << "Target file"
                                    << "ODV spreadsheet" << int(QAccessible::EditableText);
    QTest::newRow("source picker") << "SourceButton"
                                   << "Choose source file"
                                   << "Specify file" << button;
    QTest::newRow("target picker") << "TargetButton"
                                   << "Choose target file"
                                   << "Specify file" << button;
    QTest::newRow("Convert") << "ConvertButton"
                             << "Convert"
                             << "Convert as layout 511" << button;
    QTest::newRow("About") << "AboutButton"
                           << "About"
                           << "About" << button;
    QTest::newRow("log") << "LogView"
                         << "Log"
                         << "Outcomes" << int(QAccessible::EditableText);
  }

  void accessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, role);
    TWindowFixture fixture;
    auto* widget = fixture.Form->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY2(accessible->text(QAccessible::Description).contains(description),
             qPrintable(accessible->text(QAccessible::Description)));
    QCOMPARE(int(accessible->role()), role);
    if (role == int(QAccessible::Button)) {
      QCOMPARE(accessible->actionInterface()->actionNames(),
               QStringList{QAccessibleActionInterface::pressAction()});
    }
  }

  // The window is a frame whose children are the shown controls only, each with a description of
  // its own; hidden buttons take no focus.
  void accessibleTree() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QCOMPARE(window->role(), QAccessible::Window);
    QStringList names, descriptions;
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      QVERIFY(child != nullptr);
      QCOMPARE(window->indexOfChild(child), i);
      auto* widget = qobject_cast<QWidget*>(child->object());
      QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
      names << widget->objectName();
      const QString description = child->text(QAccessible::Description);
      if (!description.isEmpty()) {
        QVERIFY2(!descriptions.contains(description), qPrintable(description));
        descriptions << description;
      }
    }
    // In reading order: each path's row, then the run's.
    QCOMPARE(names, (QStringList{"SourceButton", "SourceLabel", "SourcePathEdit", "TargetButton",
                                 "TargetLabel", "TargetPathEdit", "ConvertButton", "AboutButton",
                                 "LogView", "DataViewButton", "HelpButton"}));
    QCOMPARE(Part<TImageButton>(form, "SettingsButton")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(Part<TImageButton>(form, "ExitButton")->focusPolicy(), Qt::NoFocus);
  }

  // The LEDs are a progress bar with its value for a screen reader.
  void progressIsAnAccessibleProgressBar() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QAccessibleInterface* leds =
        QAccessible::queryAccessibleInterface(Part<TLedIndicator>(form, "ProgressLeds"));
    QCOMPARE(leds->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = leds->valueInterface();
    QVERIFY(value != nullptr);
    form.ShowProgress({.Visible = false, .MaxValue = 400, .Position = 100});
    QCOMPARE(value->currentValue().toLongLong(), 100);
    QCOMPARE(value->maximumValue().toLongLong(), 400);
    QCOMPARE(value->minimumValue().toLongLong(), 0);
    QCOMPARE(leds->text(QAccessible::Value), QStringLiteral("25 %"));
  }

  // A focused text box shows it: its frame is drawn otherwise than unfocused.
  void focusedTextBoxShowsAFrame() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Part<QLineEdit>(form, "TargetPathEdit")->setFocus();
    const QImage unfocused = Part<QLineEdit>(form, "SourcePathEdit")->grab().toImage();
    Part<QLineEdit>(form, "SourcePathEdit")->setFocus();
    QTRY_VERIFY(Part<QLineEdit>(form, "SourcePathEdit")->hasFocus());
    const QImage focused = Part<QLineEdit>(form, "SourcePathEdit")->grab().toImage();
    QVERIFY(focused.pixelColor(1, 9) != unfocused.pixelColor(1, 9));
  }

  void pressingAnImageButtonThroughAccessibility() {
    TWindowFixture fixture;
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QAccessibleInterface* about =
        QAccessible::queryAccessibleInterface(Part<TImageButton>(*fixture.Form, "AboutButton"));
    about->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(fixture.Script->Boxes.size(), std::size_t{1});
    QCOMPARE(fixture.Script->Boxes.front().Kind, TMessageKind::Information);
  }

  // A file dropped on the window or an edit box; several at once are a batch
  // (ConversionThroughWindowTest::droppedBatch).
  void drops_data() {
    QTest::addColumn<QString>("over");
    QTest::addColumn<QStringList>("files");  // a name with "://" is a remote address
    QTest::addColumn<QString>("typedTarget");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("on the window") << "MainWindow" << QStringList{"a.dat"} << "" << true << "a.dat"
                                   << "a.txt";
    QTest::newRow("on the log pane") << "LogView" << QStringList{"a.dat"} << "" << true << "a.dat"
                                     << "a.txt";
    QTest::newRow("on the source box")
        << "SourcePathEdit" << QStringList{"a.dat"} << "" << true << "a.dat"
        << "a.txt";
    QTest::newRow("on the target box")
        << "TargetPathEdit" << QStringList{"out.txt"} << "" << true << ""
        << "out.txt";
    QTest::newRow("a typed target stays")
        << "SourcePathEdit" << QStringList{"a.dat"} << "mine.txt" << true << "a.dat"
        << "mine.txt";
    QTest::newRow("no local file")
        << "MainWindow" << QStringList{"https://example.org/a.dat"} << "" << false << ""
        << "";
  }

  void drops() {
    QFETCH(QString, over);
    QFETCH(QStringList, files);
    QFETCH(QString, typedTarget);
    QFETCH(bool, accepted);
    QFETCH(QString, source);
    QFETCH(QString, target);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const auto local = [&fixture](const QString& name) {
      return name.isEmpty() ? name : fixture.Path(name);
    };
    if (!typedTarget.isEmpty())
      QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), local(typedTarget));
    QList<QUrl> urls;
    for (const QString& file : files)
      urls << (file.contains("://") ? QUrl(file) : QUrl::fromLocalFile(fixture.Path(file)));
    QMimeData data;
    data.setUrls(urls);
    QWidget* widget =
        over == "MainWindow" ? static_cast<QWidget*>(&form) : form.findChild<QWidget*>(over);
    QVERIFY(widget != nullptr);
    // Over the middle of the control, or a free area of the window, as the window delivers it.
    const QPoint at =
        widget == &form ? QPoint(58, 60) : widget->mapTo(&form, widget->rect().center());
    // The platform hands a drag to the innermost control under it that takes drops.
    QWidget* receiver = form.childAt(at) != nullptr ? form.childAt(at) : &form;
    while (receiver != &form && !receiver->acceptDrops())
      receiver = receiver->parentWidget();
    const QPoint local_at = receiver->mapFrom(&form, at);
    QDragEnterEvent enter(local_at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(QPointF(local_at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), local(source));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), local(target));
    QVERIFY(fixture.Script->Boxes.empty());
  }

  // A chosen source proposes its ".txt" target while the target is empty or still the proposal.
  void proposedTarget_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("extension replaced") << "/d/st.dat"
                                        << "/d/st.txt";
    QTest::newRow("no extension") << "/d/st"
                                  << "/d/st.txt";
    QTest::newRow("only the last extension") << "/d/a.b.dat"
                                             << "/d/a.b.txt";
    QTest::newRow("a dot in a folder") << "/d.x/st"
                                       << "/d.x/st.txt";
    QTest::newRow("a hidden file keeps its name") << "/d/.dat"
                                                  << "/d/.dat.txt";
    QTest::newRow("a .txt source") << "/d/st.txt"
                                   << "/d/st.txt";
    QTest::newRow("a folder: nothing yet") << "/d/"
                                           << "";
  }

  void proposedTarget() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), source);
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), target);
  }

  void proposedTargetFollowsUntilTheUserTakesIt() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), "/d/one.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/one.txt"));
    Part<QLineEdit>(form, "SourcePathEdit")->selectAll();
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), "/d/two.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/two.txt"));
    // Emptying the source takes the proposal back.
    Part<QLineEdit>(form, "SourcePathEdit")->selectAll();
    QTest::keyClick(Part<QLineEdit>(form, "SourcePathEdit"), Qt::Key_Delete);
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QString());
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), "/d/three.dat");
    QTest::keyClick(Part<QLineEdit>(form, "TargetPathEdit"), Qt::Key_Backspace);
    QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), "T");
    Part<QLineEdit>(form, "SourcePathEdit")->selectAll();
    QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), "/d/four.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/three.txT"));
    // Setting a text from outside is no choice of the user's.
    TWindowFixture quiet;
    Part<QLineEdit>(*quiet.Form, "SourcePathEdit")->setText("/d/five.dat");
    QCOMPARE(Part<QLineEdit>(*quiet.Form, "TargetPathEdit")->text(), QString());
  }

  // The format of the target the user typed, chose or dropped is kept for the next proposals, and
  // the convert button's hint names the format of the target in the box.
  void proposalKeepsTheTargetKind() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const auto typeSource = [&form](const QString& path) {
      Part<QLineEdit>(form, "SourcePathEdit")->selectAll();
      QTest::keyClicks(Part<QLineEdit>(form, "SourcePathEdit"), path);
    };
    const auto typeTarget = [&form](const QString& path) {
      Part<QLineEdit>(form, "TargetPathEdit")->selectAll();
      QTest::keyClicks(Part<QLineEdit>(form, "TargetPathEdit"), path);
    };
    const auto hintNames = [&form](const char* format) {
      const QString hint = Part<TImageButton>(form, "ConvertButton")->Hint();
      if (hint.endsWith(QLatin1String(format))) return true;
      qWarning("hint: %s", qPrintable(hint));
      return false;
    };
    typeSource("/d/one.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/one.txt"));
    QVERIFY(hintNames("into an ODV spreadsheet"));
    typeTarget("/d/profiles.nc");
    QVERIFY(hintNames("into NetCDF"));
    // The typed target is the user's: emptied, the next source proposes NetCDF.
    Part<QLineEdit>(form, "TargetPathEdit")->clear();
    typeSource("/d/two.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/two.nc"));
    QVERIFY(hintNames("into NetCDF"));
    typeSource("/d/three.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/three.nc"));
    // A sheet typed takes it back.
    typeTarget("/d/sheet.txt");
    QVERIFY(hintNames("into an ODV spreadsheet"));
    Part<QLineEdit>(form, "TargetPathEdit")->clear();
    typeSource("/d/four.dat");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), QStringLiteral("/d/four.txt"));

    // NetCDF chosen in the target dialog, and the dialog offering it again for a .nc target.
    fixture.Write("five.dat", "x");
    TModalScript script(&form);
    script.WorkFileDialog([&fixture](QFileDialog& dialog) {
      QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("ODV Spreadsheet (*.txt)"));
      dialog.setDirectory(fixture.Path(""));
      dialog.selectNameFilter(QStringLiteral("NetCDF (*.nc)"));
      emit dialog.filterSelected(QStringLiteral("NetCDF (*.nc)"));
      ChooseFile(dialog, QStringLiteral("chosen"));
    });
    TWindowFixture::Click(Part<TImageButton>(form, "TargetButton"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("chosen.nc"));
    Part<QLineEdit>(form, "TargetPathEdit")->clear();
    typeSource(fixture.Path("five.dat"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("five.nc"));
    script.WorkFileDialog([](QFileDialog& dialog) {
      QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("NetCDF (*.nc)"));
      QCOMPARE(dialog.defaultSuffix(), QStringLiteral("nc"));
      dialog.reject();
    });
    TWindowFixture::Click(Part<TImageButton>(form, "TargetButton"));
    QVERIFY(script.AllStepsDone());
  }

  // `sondrix FILE`: the file fills the source box as a whole path and proposes its target.
  void sourceFromTheCommandLine() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    form.OpenSource(QStringLiteral("cruise-0042.dat"));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(),
             QDir::current().absoluteFilePath("cruise-0042.dat"));
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(),
             QDir::current().absoluteFilePath("cruise-0042.txt"));
  }

  void startUpLine_data() {
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<bool>("atMidnight");
    QTest::addColumn<QString>("line");
    QTest::newRow("morning") << "01.03.2004"
                             << "9:05:07" << false << "Log: Started 01.03.2004 9:05:07";
    QTest::newRow("midnight: the date alone") << "01.03.2004"
                                              << "0:00:00" << true << "Log: Started 01.03.2004";
    QTest::newRow("other formats") << "3/1/04"
                                   << "1:04:05 PM" << false << "Log: Started 3/1/04 1:04:05 PM";
  }

  void startUpLine() {
    QFETCH(QString, shortDate);
    QFETCH(QString, longTime);
    QFETCH(bool, atMidnight);
    QFETCH(QString, line);
    TFixedEnvironment environment;
    environment.Now = {shortDate.toStdString(), longTime.toStdString(), atMidnight};
    TWindowFixture fixture(environment);
    QCOMPARE(fixture.MemoLines(), QStringList{line});
  }

  void hoverPictures_data() {
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<std::vector<int>>("pictures");
    const QPoint source(30, 30), target(30, 86), convert(30, 142), about(313, 142);
    const QPoint freeArea(58, 60), gapBesideMemo(288, 130);
    QTest::newRow("nothing yet") << QList<QPoint>{} << std::vector<int>{0, 0, 2, 4, 6, 8};
    QTest::newRow("source picker") << QList<QPoint>{source} << std::vector<int>{1, 0, 2, 4, 6, 8};
    QTest::newRow("target picker") << QList<QPoint>{target} << std::vector<int>{0, 1, 2, 4, 6, 8};
    QTest::newRow("Convert") << QList<QPoint>{convert} << std::vector<int>{0, 0, 3, 4, 6, 8};
    QTest::newRow("About") << QList<QPoint>{about} << std::vector<int>{0, 0, 2, 4, 7, 8};
    QTest::newRow("two buttons keep their hover pictures")
        << QList<QPoint>{source, target} << std::vector<int>{1, 1, 2, 4, 6, 8};
    QTest::newRow("free area resets")
        << QList<QPoint>{source, convert, freeArea} << std::vector<int>{0, 0, 2, 4, 6, 8};
    QTest::newRow("gap beside the memo is free")
        << QList<QPoint>{about, gapBesideMemo} << std::vector<int>{0, 0, 2, 4, 6, 8};
    QTest::newRow("over the hidden Exit button is free")
        << QList<QPoint>{about, QPoint(287, 150)} << std::vector<int>{0, 0, 2, 4, 6, 8};
    QTest::newRow("onto an edit box")
        << QList<QPoint>{source, QPoint(120, 40)} << std::vector<int>{1, 0, 2, 4, 6, 8};
    QTest::newRow("onto a label") << QList<QPoint>{source, QPoint(80, 20)}
                                  << std::vector<int>{1, 0, 2, 4, 6, 8};
    QTest::newRow("onto the memo")
        << QList<QPoint>{about, QPoint(150, 140)} << std::vector<int>{0, 0, 2, 4, 7, 8};
    QTest::newRow("onto the memo's scroll bar")
        << QList<QPoint>{about, QPoint(280, 140)} << std::vector<int>{0, 0, 2, 4, 7, 8};
    QTest::newRow("onto the gradient strip")
        << QList<QPoint>{convert, QPoint(150, 178)} << std::vector<int>{0, 0, 3, 4, 6, 8};
    QTest::newRow("out of the window")
        << QList<QPoint>{convert, QPoint(-40, 142)} << std::vector<int>{0, 0, 2, 4, 6, 8};
  }

  void hoverPictures() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(std::vector<int>, pictures);
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QTest::mouseMove(&form, QPoint(340, 5));  // start over a free area
    for (const QPoint& point : moves)
      QTest::mouseMove(&form, point);
    QCOMPARE(Pictures(form), pictures);
  }

  // A lit button goes dark when the pointer leaves the window or a box opens over it: it stayed
  // lit behind the box and after it, with the pointer far away.
  void hoverEndsWhenThePointerLeavesOrABoxOpens() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const std::vector<int> normal{0, 0, 2, 4, 6, 8};
    QTest::mouseMove(&form, QPoint(30, 30));
    QCOMPARE(Pictures(form), (std::vector<int>{1, 0, 2, 4, 6, 8}));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&form, &leave);
    QCOMPARE(Pictures(form), normal);

    std::vector<int> behindTheBox;
    fixture.Script->WhileShown = [&](const TSeenBox&) { behindTheBox = Pictures(form); };
    fixture.Script->Answers = {TMessageAnswer::Ok};
    QTest::mouseMove(&form, QPoint(313, 142));
    QCOMPARE(Pictures(form), (std::vector<int>{0, 0, 2, 4, 7, 8}));
    emit Part<TImageButton>(form, "AboutButton")->Click();
    QCOMPARE(behindTheBox, normal);

    // A file dialog likewise.
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      behindTheBox = Pictures(form);
      dialog.reject();
    });
    QTest::mouseMove(&form, QPoint(30, 86));
    emit Part<TImageButton>(form, "TargetButton")->Click();
    QCOMPARE(behindTheBox, normal);
  }

  void freeAreaResetsHiddenButtonsToo() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    Part<TImageButton>(form, "SettingsButton")->SetBitmapIndex(5);
    Part<TImageButton>(form, "ExitButton")->SetBitmapIndex(9);
    QTest::mouseMove(&form, QPoint(30, 30));
    QTest::mouseMove(&form, QPoint(58, 60));
    QCOMPARE(Pictures(form), (std::vector<int>{0, 0, 2, 4, 6, 8}));
  }

  // The real box, shown modally and answered with Enter.
  void aboutBox() {
    TWindowFixture fixture(TBoxes::Real);
    TModalScript script(fixture.Form.get());
    script.AnswerBox(TBoxAnswer::Enter);
    const QString before = Part<QPlainTextEdit>(*fixture.Form, "LogView")->toPlainText();
    TWindowFixture::Click(Part<TImageButton>(*fixture.Form, "AboutButton"));
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, QStringLiteral("Information"));
    QCOMPARE(box.Icon, QMessageBox::Information);
    QCOMPARE(box.Text,
             "Oceanographic data converter\nfrom TGM-3M format\nto ODV spreadsheet and NetCDF.\n\n"
             "Version " +
                 QString::fromLatin1(SondrixVersion.data(), qsizetype(SondrixVersion.size())) +
                 "\n\nMailto: support@sondrix.example");
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(Part<QPlainTextEdit>(*fixture.Form, "LogView")->toPlainText(), before);
  }

  // A box with a short text was narrower than its caption, which the title bar then cut
  // ("So…ix"): every box is wide enough for its caption in a bold, larger title font.
  void boxesAreWideEnoughForTheirCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("the program's title") << ApplicationTitle();
    QTest::newRow("a long caption") << QStringLiteral("Подтверждение перезаписи файла");
  }

  void boxesAreWideEnoughForTheirCaption() {
    QFETCH(QString, caption);
    TMessageDialog box(caption, QStringLiteral("x"), QMessageBox::Critical, TMessageButtons::Ok);
    box.show();
    const int shownWidth = box.width();
    QFont title = box.font();
    title.setBold(true);
    QVERIFY2(shownWidth >= QFontMetrics(title).horizontalAdvance(caption) + 100,
             qPrintable(QString::number(shownWidth)));
    box.close();
  }

  void hiddenButtonsAreUnreachable() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    // Where the hidden settings and Exit buttons lie, the memo takes the click.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(250, 140));
    QTest::qWait(20);
    QVERIFY(form.isVisible());
    QVERIFY(fixture.Script->Boxes.empty());
  }

  void exitClosesTheWindow() {
    TWindowFixture fixture;
    emit Part<TImageButton>(*fixture.Form, "ExitButton")->Click();
    QVERIFY(!fixture.Form->isVisible());
  }

  void sourcePicker() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    const QString chosen = fixture.Path("station.dat");
    fixture.Write("station.dat", "x");
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      QCOMPARE(dialog.nameFilters(),
               (QStringList{"TGM-3M files (*.dat)", "TGM-3M layout 511 files (*.dat)",
                            "TGM-3M layout 31 files (*.dat)"}));
      QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("TGM-3M files (*.dat)"));
      dialog.setDirectory(fixture.Path(""));
      ChooseFile(dialog, QStringLiteral("station.dat"));
    });
    Part<QLineEdit>(form, "SourcePathEdit")->setText(QStringLiteral("old text"));
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), chosen);
    QCOMPARE(Part<TFileDialog>(form, "SourceDialog")->FilterIndex(), 1);

    // It opens where the source in the box is, that name offered; cancelling keeps the path.
    QVERIFY(QDir().mkdir(fixture.Path("other")));
    const QString elsewhere = fixture.Path("other/elsewhere.dat");
    QString offered, folder;
    const auto look = [&](QFileDialog& dialog) {
      offered = dialog.selectedFiles().value(0);
      folder = dialog.directory().absolutePath();
      dialog.reject();
    };
    script.WorkFileDialog(look);
    Part<QLineEdit>(form, "SourcePathEdit")->setText(elsewhere);
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QCOMPARE(offered, elsewhere);
    QCOMPARE(folder, fixture.Path("other"));
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), elsewhere);

    // With an empty box, where the user last chose a file.
    script.WorkFileDialog(look);
    Part<QLineEdit>(form, "SourcePathEdit")->clear();
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QCOMPARE(offered, chosen);

    // A name of no file is refused: the picker stays open.
    bool stayedOpen = false;
    script.WorkFileDialog([&](QFileDialog& dialog) {
      dialog.setDirectory(fixture.Path(""));
      ChooseFile(dialog, QStringLiteral("missing.dat"));
      stayedOpen = dialog.isVisible();
      dialog.reject();
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QVERIFY(stayedOpen);
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->text().isEmpty());
    QVERIFY(script.AllStepsDone());
  }

  // A layout file type fixes the layout; the first type, or a cancelled picker, changes
  // nothing else, and the first type undoes the choice.
  void fileTypeFixesTheLayoutUntilUndone() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write("st.dat", sources::Lines({sources::Station511(), sources::Data511()}));
    QVERIFY(!form.LayoutChosen());
    TModalScript script(&form);
    const auto choose = [&](const char* type) {
      script.WorkFileDialog([&fixture, type](QFileDialog& dialog) {
        dialog.selectNameFilter(QString::fromLatin1(type));
        ChooseFile(dialog, fixture.Path("st.dat"));
      });
      TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    };
    choose("TGM-3M layout 31 files (*.dat)");
    QVERIFY(form.LayoutChosen());
    QCOMPARE(form.NextRunLayoutIndex(), Layout31Index);
    QVERIFY(Part<TImageButton>(form, "ConvertButton")
                ->Hint()
                .startsWith("Convert as layout 31 (chosen"));
    script.WorkFileDialog([](QFileDialog& dialog) {
      dialog.selectNameFilter(QStringLiteral("TGM-3M files (*.dat)"));
      dialog.reject();
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QCOMPARE(form.NextRunLayoutIndex(), Layout31Index);
    choose("TGM-3M files (*.dat)");
    QVERIFY(!form.LayoutChosen());
    QCOMPARE(form.NextRunLayoutIndex(), Layout511Index);
    QVERIFY(Part<TImageButton>(form, "ConvertButton")
                ->Hint()
                .startsWith("Convert as layout 511 (read"));
    QVERIFY(script.AllStepsDone());
  }

  // The pickers are kept between picks; their name completion list must not outlive one.
  void pickerLeavesNoCompletionListOpen() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write("station.dat", "x");
    TModalScript script(&form);
    QPointer<QWidget> popup;
    script.WorkFileDialog([&](QFileDialog& dialog) {
      dialog.setDirectory(fixture.Path(""));
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name != nullptr && name->completer() != nullptr);
      // As the list stands after a typed name, just before Enter.
      popup = name->completer()->popup();
      popup->show();
      ChooseFile(dialog, fixture.Path("station.dat"));
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QVERIFY(script.AllStepsDone());
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), fixture.Path("station.dat"));
    QVERIFY(popup != nullptr);
    QVERIFY(!popup->isVisible());
  }

  // Save As opens on the target's proposal, in the source's folder; a name typed without an
  // extension gets ".txt", or ".nc" with the NetCDF type chosen; an existing file is taken without
  // a question (the run asks).
  void targetPickerProposesAddsTxtAndAsksNothing() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    fixture.Write("exists.txt", "keep");
    fixture.Write("cruise.dat", "x");
    TModalScript script(&form);
    Part<QLineEdit>(form, "SourcePathEdit")
        ->setText(fixture.Path("cruise.dat"));  // set: nothing proposed yet
    QString offered, folder;
    script.WorkFileDialog([&](QFileDialog& dialog) {
      offered = dialog.selectedFiles().value(0);
      folder = dialog.directory().absolutePath();
      dialog.reject();
    });
    TWindowFixture::Click(Part<TImageButton>(form, "TargetButton"));
    QCOMPARE(offered, fixture.Path("cruise.txt"));
    QCOMPARE(QDir(folder), QDir(fixture.Path("")));

    const auto typeName = [&](const char* typed, const char* type = nullptr) {
      script.WorkFileDialog([&fixture, typed, type](QFileDialog& dialog) {
        QCOMPARE(dialog.nameFilters(), (QStringList{"ODV Spreadsheet (*.txt)", "NetCDF (*.nc)"}));
        dialog.setDirectory(fixture.Path(""));
        if (type != nullptr) {
          dialog.selectNameFilter(QString::fromLatin1(type));
          emit dialog.filterSelected(QString::fromLatin1(type));
        }
        ChooseFile(dialog, QString::fromLatin1(typed));
      });
      TWindowFixture::Click(Part<TImageButton>(form, "TargetButton"));
    };
    typeName("profiles", "NetCDF (*.nc)");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("profiles.nc"));
    typeName("result", "ODV Spreadsheet (*.txt)");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("result.txt"));
    typeName("result");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("result.txt"));
    typeName("sheet.csv");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("sheet.csv"));
    typeName("exists.txt");
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(), fixture.Path("exists.txt"));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(fixture.Read("exists.txt"), QByteArray("keep"));
  }
};

SONDRIX_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
