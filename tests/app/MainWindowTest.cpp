// The window as the user sees it: frame, controls, start-up line, hover pictures, About, Exit
// and the two file pickers.
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include "AppTestSupport.h"

using namespace sondrix;
using namespace sondrix::test;

namespace {

QColor PixelAt(QWidget& widget, QPoint where) {
  return widget.grab().toImage().pixelColor(where);
}

std::vector<int> Pictures(const TForm1& form) {
  return {form.VrBitmapImage1->BitmapIndex(), form.VrBitmapImage2->BitmapIndex(),
          form.VrBitmapImage3->BitmapIndex(), form.VrBitmapImage4->BitmapIndex(),
          form.VrBitmapImage5->BitmapIndex(), form.VrBitmapImage6->BitmapIndex()};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowFrame() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Sondrix - 2004"));
    QCOMPARE(form.size(), QSize(344, 184));
    QCOMPARE(form.minimumSize(), form.maximumSize());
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
    row("VrGradient1", QRect(0, 167, 344, 17), true);
    row("VrBitmapImage1", QRect(8, 8, 45, 45), true);
    row("Label1", QRect(64, 13, 70, 16), true);
    row("Label2", QRect(64, 69, 68, 16), true);
    row("VrBitmapImage2", QRect(8, 64, 45, 45), true);
    row("VrIndicator1", QRect(8, 171, 330, 9), false);
    row("VrBitmapImage3", QRect(8, 120, 45, 45), true);
    row("VrBitmapImage4", QRect(233, 120, 45, 45), false);
    row("VrBitmapImage5", QRect(291, 120, 45, 45), true);
    row("VrBitmapImage6", QRect(244, 120, 45, 45), false);
    row("Edit1", QRect(64, 32, 273, 19), true);
    row("Edit2", QRect(64, 88, 273, 19), true);
    row("Memo1", QRect(64, 120, 222, 45), true);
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

  // Later controls lie over earlier ones; the edit boxes and the memo over every graphic one.
  void stackingFollowsCreationOrder() {
    TWindowFixture fixture;
    const QStringList order{"VrGradient1",    "VrBitmapImage1", "Label1",         "Label2",
                            "VrBitmapImage2", "VrIndicator1",   "VrBitmapImage3", "VrBitmapImage4",
                            "VrBitmapImage5", "VrBitmapImage6", "Edit1",          "Edit2",
                            "Memo1"};
    QStringList stacked;
    for (QObject* child : fixture.Form->children()) {
      if (order.contains(child->objectName())) stacked << child->objectName();
    }
    QCOMPARE(stacked, order);
  }

  void texts() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    QCOMPARE(form.Label1->text(), QStringLiteral("Source file"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Target file"));
    for (QWidget* control : {static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.Label2),
                             static_cast<QWidget*>(form.Memo1)}) {
      QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
    }
    QCOMPARE(form.Label1->font().pixelSize(), 13);
    QCOMPARE(form.Label2->font().pixelSize(), 13);
    QCOMPARE(form.Memo1->font().pixelSize(), 9);
    QCOMPARE(form.Edit1->font().family(), QStringLiteral("MS Sans Serif"));
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Edit2->text().isEmpty());
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Typed paths have no length limit.
    const QString longPath(40000, QLatin1Char('x'));
    form.Edit1->setText(longPath);
    QCOMPARE(form.Edit1->text(), longPath);
  }

  void controlColours_data() {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Edit1 ground") << QPoint(300, 41) << QColor(228, 228, 228);
    QTest::newRow("Edit2 ground") << QPoint(300, 97) << QColor(228, 228, 228);
    QTest::newRow("Edit1 border") << QPoint(64, 41) << QColor(Qt::black);
    QTest::newRow("Memo1 ground") << QPoint(200, 160) << QColor(202, 223, 247);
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
    QTest::newRow("source picker") << "VrBitmapImage1"
                                   << "Specify file" << 0;
    QTest::newRow("target picker") << "VrBitmapImage2"
                                   << "Specify file" << 0;
    QTest::newRow("Convert") << "VrBitmapImage3"
                             << "Convert" << 2;
    QTest::newRow("settings") << "VrBitmapImage4" << QStringLiteral("Настройки") << 4;
    QTest::newRow("About") << "VrBitmapImage5"
                           << "About" << 6;
    QTest::newRow("Exit") << "VrBitmapImage6"
                          << "Exit" << 8;
  }

  void imageButtons() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(int, normal);
    TWindowFixture fixture;
    auto* button = fixture.Form->findChild<TVrBitmapImage*>(name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->Hint(), hint);
    QCOMPARE(button->BitmapIndex(), normal);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // Drawn unscaled: the button shows exactly its picture.
    const QImage picture = button->BitmapList()->Bitmap(normal).toImage();
    QCOMPARE(picture.size(), QSize(45, 45));
    QCOMPARE(button->grab().toImage().convertToFormat(QImage::Format_RGB32),
             picture.convertToFormat(QImage::Format_RGB32));
  }

  void tabOrder() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QTest::keyClick(form.Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit2);
    QTest::keyClick(form.Edit2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Memo1);
    QTest::keyClick(form.Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
  }

  void startUpLine_data() {
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("line");
    QTest::newRow("morning") << "dd.MM.yyyy"
                             << "H:mm:ss" << 9 << 5 << 7 << "Log: Started 01.03.2004 9:05:07";
    QTest::newRow("midnight: the date alone")
        << "dd.MM.yyyy"
        << "H:mm:ss" << 0 << 0 << 0 << "Log: Started 01.03.2004";
    QTest::newRow("a second past midnight")
        << "dd.MM.yyyy"
        << "H:mm:ss" << 0 << 0 << 1 << "Log: Started 01.03.2004 0:00:01";
    QTest::newRow("other formats")
        << "M/d/yy"
        << "h:mm:ss AP" << 13 << 4 << 5 << "Log: Started 3/1/04 1:04:05 PM";
  }

  void startUpLine() {
    QFETCH(QString, shortDate);
    QFETCH(QString, longTime);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(QString, line);
    TFixedEnvironment environment;
    environment.Formats.Formats = {shortDate.toStdString(), longTime.toStdString()};
    environment.Now = {2004, 3, 1, hour, minute, second};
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
        << QList<QPoint>{convert, QPoint(-40, 142)} << std::vector<int>{0, 0, 3, 4, 6, 8};
  }

  void hoverPictures() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(std::vector<int>, pictures);
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    QTest::mouseMove(&form, QPoint(340, 5));  // start over a free area
    for (const QPoint& point : moves)
      QTest::mouseMove(&form, point);
    QCOMPARE(Pictures(form), pictures);
  }

  void freeAreaResetsHiddenButtonsToo() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    form.VrBitmapImage4->SetBitmapIndex(5);
    form.VrBitmapImage6->SetBitmapIndex(9);
    QTest::mouseMove(&form, QPoint(30, 30));
    QTest::mouseMove(&form, QPoint(58, 60));
    QCOMPARE(Pictures(form), (std::vector<int>{0, 0, 2, 4, 6, 8}));
  }

  void aboutBox() {
    TWindowFixture fixture;
    TModalScript script(fixture.Form.get());
    script.AnswerBox(TBoxAnswer::Enter);
    const QString before = fixture.Form->Memo1->toPlainText();
    TWindowFixture::Click(fixture.Form->VrBitmapImage5);
    QVERIFY(script.AllStepsDone());
    QCOMPARE(script.Boxes.size(), std::size_t{1});
    const TSeenBox& box = script.Boxes.front();
    QCOMPARE(box.Caption, QStringLiteral("Information"));
    QCOMPARE(box.Icon, QMessageBox::Information);
    QCOMPARE(box.Text, QStringLiteral("Oceanographic data converter\nfrom TGM-3M format\nto ODV "
                                      "spreadsheet.\n\nMailto: support@sondrix.example"));
    QCOMPARE(box.Buttons, QStringList{"OK"});
    QCOMPARE(fixture.Form->Memo1->toPlainText(), before);
  }

  void hiddenButtonsAreUnreachable() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    TModalScript script(&form);
    // Where the hidden settings and Exit buttons lie, the memo takes the click.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(250, 140));
    QTest::qWait(20);
    QVERIFY(form.isVisible());
    QVERIFY(script.Unexpected.empty());
  }

  void exitClosesTheWindow() {
    TWindowFixture fixture;
    emit fixture.Form->VrBitmapImage6->Click();
    QVERIFY(!fixture.Form->isVisible());
  }

  void sourcePicker() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    const QString chosen = fixture.Path("station.dat");  // need not exist
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      QCOMPARE(dialog.nameFilters(),
               (QStringList{"TGM-3M files (*.dat)", "TGM-3M layout 31 files (*.dat)"}));
      QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("TGM-3M files (*.dat)"));
      dialog.setDirectory(fixture.Path(""));
      ChooseFile(dialog, QStringLiteral("station.dat"));
    });
    form.Edit1->setText(QStringLiteral("old text"));
    TWindowFixture::Click(form.VrBitmapImage1);
    QCOMPARE(form.Edit1->text(), chosen);
    QCOMPARE(form.OpenDialog1->FilterIndex(), 1);

    // The last name is offered again; cancelling keeps the path.
    QString offered;
    script.WorkFileDialog([&](QFileDialog& dialog) {
      offered = dialog.selectedFiles().value(0);
      dialog.reject();
    });
    form.Edit1->setText(QStringLiteral("typed by hand"));
    TWindowFixture::Click(form.VrBitmapImage1);
    QCOMPARE(offered, chosen);
    QCOMPARE(form.Edit1->text(), QStringLiteral("typed by hand"));
    QVERIFY(script.AllStepsDone());
  }

  void secondFileTypeSelectsLayout31() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    QCOMPARE(form.OpenDialog1->FilterIndex(), 1);
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      dialog.selectNameFilter(QStringLiteral("TGM-3M layout 31 files (*.dat)"));
      ChooseFile(dialog, fixture.Path("st31.dat"));
    });
    TWindowFixture::Click(form.VrBitmapImage1);
    QCOMPARE(form.OpenDialog1->FilterIndex(), 2);
    // A cancelled picker leaves the file type as it was.
    script.WorkFileDialog([](QFileDialog& dialog) {
      dialog.selectNameFilter(QStringLiteral("TGM-3M files (*.dat)"));
      dialog.reject();
    });
    TWindowFixture::Click(form.VrBitmapImage1);
    QCOMPARE(form.OpenDialog1->FilterIndex(), 2);
  }

  void targetPickerAddsNoExtensionAndAsksNothing() {
    TWindowFixture fixture;
    TForm1& form = *fixture.Form;
    fixture.Write("exists.txt", "keep");
    TModalScript script(&form);
    const auto typeName = [&](const char* typed) {
      script.WorkFileDialog([&fixture, typed](QFileDialog& dialog) {
        QCOMPARE(dialog.nameFilters(), QStringList{"ODV Spreadsheet (*.txt)"});
        dialog.setDirectory(fixture.Path(""));
        ChooseFile(dialog, QString::fromLatin1(typed));
      });
      TWindowFixture::Click(form.VrBitmapImage2);
    };
    typeName("result");
    QCOMPARE(form.Edit2->text(), fixture.Path("result"));
    typeName("exists.txt");
    QCOMPARE(form.Edit2->text(), fixture.Path("exists.txt"));
    QVERIFY(script.AllStepsDone());
    QVERIFY(script.Unexpected.empty());
    QCOMPARE(fixture.Read("exists.txt"), QByteArray("keep"));
  }
};

SONDRIX_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
