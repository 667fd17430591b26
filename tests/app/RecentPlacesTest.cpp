// The places remembered for next time: written and read back through the settings file, a
// bounded list of paths only, cleared from the menu, a missing source marked and not opened, and
// the dialogs starting where the last files were.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "AppTestSupport.h"
#include "DataView.h"
#include "RecentPlaces.h"

using namespace sondrix;
using namespace sondrix::test;

namespace {

// The menu's entries as the user sees them, after it was filled for showing.
struct TShownEntry {
  QString Text;
  QString Path;
  bool Enabled = false;
};

std::vector<TShownEntry> ShownEntries(QMenu& menu) {
  emit menu.aboutToShow();
  std::vector<TShownEntry> entries;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    entries.push_back({action->text(), action->data().toString(), action->isEnabled()});
  }
  return entries;
}

QAction* ActionFor(QMenu& menu, const QString& path) {
  for (QAction* action : menu.actions()) {
    if (action->data().toString() == path) return action;
  }
  return nullptr;
}

QString SettingsFile() {
  return QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix")).fileName();
}

}  // namespace

class RecentPlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { TRecentPlaces().Clear(); }

  // What one run of the program remembers, another reads: from the file, not from memory.
  void writtenAndReadBack() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("in/cruise.dat"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sources::Lines({sources::Station511("02"), sources::Data511()}));
    file.close();
    TRecentPlaces().RememberSource(source);
    TRecentPlaces().RememberTarget(dir.filePath(QStringLiteral("out/cruise.txt")));

    // The settings file is the test's own, small, and holds paths, not the source's lines.
    QVERIFY2(SettingsFile().startsWith(QDir::tempPath()), qPrintable(SettingsFile()));
    QFile written(SettingsFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.size() < 1024);
    QVERIFY(text.contains("cruise.dat"));
    QVERIFY(!text.contains(sources::Data511().left(20)));

    const TRecentPlaces again;
    QCOMPARE(again.Sources(), QStringList{source});
    QCOMPARE(again.SourceFolder(), dir.filePath(QStringLiteral("in")));
    QCOMPARE(again.TargetFolder(), dir.filePath(QStringLiteral("out")));
    // The file alone, read as another program would read it.
    QSettings fromFile(SettingsFile(), QSettings::IniFormat);
    QCOMPARE(fromFile.value(QStringLiteral("Places/RecentSources")).toStringList(),
             QStringList{source});
    QCOMPARE(fromFile.value(QStringLiteral("Places/TargetFolder")).toString(),
             dir.filePath(QStringLiteral("out")));

    // A folder that is gone is no place to start a dialog in.
    QVERIFY(QDir(dir.filePath(QStringLiteral("out"))).removeRecursively());
    QVERIFY(TRecentPlaces().TargetFolder().isEmpty());
  }

  // Newest first, each path once, never more than the list's size, whatever the file holds.
  void listIsBounded() {
    QTemporaryDir dir;
    QStringList paths;
    for (int n = 0; n < TRecentPlaces::MaxSources + 4; ++n) {
      paths.append(dir.filePath(QStringLiteral("s%1.dat").arg(n)));
      QFile file(paths.back());
      QVERIFY(file.open(QIODevice::WriteOnly));
      TRecentPlaces().RememberSource(paths.back());
    }
    QStringList newest = paths.mid(4);
    std::reverse(newest.begin(), newest.end());
    QCOMPARE(TRecentPlaces().Sources(), newest);

    // One used again moves to the front, not in twice.
    TRecentPlaces().RememberSource(paths[6]);
    const QStringList afterAgain = TRecentPlaces().Sources();
    QCOMPARE(afterAgain.size(), TRecentPlaces::MaxSources);
    QCOMPARE(afterAgain.front(), paths[6]);
    QCOMPARE(afterAgain.count(paths[6]), 1);

    // Neither a folder nor a file that does not exist joins the list.
    TRecentPlaces().RememberSource(dir.path());
    TRecentPlaces().RememberSource(dir.filePath(QStringLiteral("none.dat")));
    QCOMPARE(TRecentPlaces().Sources(), afterAgain);

    // A file edited by hand: duplicates, a relative path, a line break, a path far too long.
    QStringList edited{QStringLiteral("relative.dat"), QStringLiteral("/a\nb.dat"),
                       QStringLiteral("/") + QString(5000, QLatin1Char('x'))};
    for (int n = 0; n < 50; ++n)
      edited.append(QStringLiteral("/data/c%1.dat").arg(n % 20));
    QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"))
        .setValue(QStringLiteral("Places/RecentSources"), edited);
    const QStringList read = TRecentPlaces().Sources();
    QCOMPARE(read.size(), TRecentPlaces::MaxSources);
    for (int n = 0; n < read.size(); ++n)
      QCOMPARE(read[n], QStringLiteral("/data/c%1.dat").arg(n));
  }

  // The menu lists the sources with a number key each; one gone since is marked and cannot be
  // opened; the others fill the source box. The data view offers the same list.
  void menuMarksMissingSources() {
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("kept.dat"), sources::Lines({sources::Station511("01")}));
    fixture.Write(QStringLiteral("gone.dat"), sources::Lines({sources::Station511("01")}));
    const QString kept = fixture.Path(QStringLiteral("kept.dat"));
    const QString gone = fixture.Path(QStringLiteral("gone.dat"));
    TRecentPlaces().RememberSource(kept);
    TRecentPlaces().RememberSource(gone);
    QVERIFY(QFile::remove(gone));

    TMainWindow& form = *fixture.Form;
    const std::vector<TShownEntry> entries = ShownEntries(*Part<QMenu>(form, "RecentSourcesMenu"));
    QCOMPARE(entries.size(), std::size_t{3});
    QCOMPARE(entries[0].Path, gone);
    QVERIFY(!entries[0].Enabled);
    QVERIFY(entries[0].Text.startsWith(QStringLiteral("&1")));
    QVERIFY(entries[0].Text.endsWith(QStringLiteral("(missing)")));
    QCOMPARE(entries[1].Path, kept);
    QVERIFY(entries[1].Enabled);
    QVERIFY(entries[1].Text.startsWith(QStringLiteral("&2")));
    QCOMPARE(entries[2].Text, QStringLiteral("&Clear recent places"));

    // A disabled entry does nothing even when triggered; the kept one fills the box.
    Part<QLineEdit>(form, "SourcePathEdit")->clear();
    ActionFor(*Part<QMenu>(form, "RecentSourcesMenu"), gone)->trigger();
    QVERIFY(Part<QLineEdit>(form, "SourcePathEdit")->text().isEmpty());
    ActionFor(*Part<QMenu>(form, "RecentSourcesMenu"), kept)->trigger();
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), kept);
    QCOMPARE(Part<QLineEdit>(form, "TargetPathEdit")->text(),
             fixture.Path(QStringLiteral("kept.txt")));

    TDataView view;
    auto* recent = view.findChild<QToolButton*>(QStringLiteral("RecentButton"));
    QVERIFY(recent != nullptr && recent->menu() != nullptr);
    const std::vector<TShownEntry> viewEntries = ShownEntries(*recent->menu());
    QCOMPARE(viewEntries.size(), entries.size());
    QCOMPARE(viewEntries[1].Path, kept);
  }

  // Ctrl+R opens the menu under the source box, a number key takes its entry, and the menu's
  // Clear forgets the list and the folders.
  void keyboardReachesTheMenuAndClears() {
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("a.dat"), sources::Lines({sources::Station511("01")}));
    const QString source = fixture.Path(QStringLiteral("a.dat"));
    TRecentPlaces().RememberSource(source);
    TRecentPlaces().RememberTarget(fixture.Path(QStringLiteral("a.txt")));
    TMainWindow& form = *fixture.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(Part<QMenu>(form, "RecentSourcesMenu")->isVisible());
    QVERIFY(Part<QMenu>(form, "RecentSourcesMenu")->geometry().top() >=
            Part<QLineEdit>(form, "SourcePathEdit")->mapToGlobal(QPoint(0, 0)).y());
    QTest::keyClick(Part<QMenu>(form, "RecentSourcesMenu"), Qt::Key_1);
    QTRY_VERIFY(!Part<QMenu>(form, "RecentSourcesMenu")->isVisible());
    QCOMPARE(Part<QLineEdit>(form, "SourcePathEdit")->text(), source);

    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(Part<QMenu>(form, "RecentSourcesMenu")->isVisible());
    QTest::keyClick(Part<QMenu>(form, "RecentSourcesMenu"), Qt::Key_C);
    QTRY_VERIFY(!Part<QMenu>(form, "RecentSourcesMenu")->isVisible());
    QVERIFY(TRecentPlaces().Sources().isEmpty());
    QVERIFY(TRecentPlaces().SourceFolder().isEmpty());
    QVERIFY(TRecentPlaces().TargetFolder().isEmpty());
    QVERIFY(!QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"))
                 .childGroups()
                 .contains(QStringLiteral("Places")));
    const std::vector<TShownEntry> entries = ShownEntries(*Part<QMenu>(form, "RecentSourcesMenu"));
    QCOMPARE(entries.front().Text, QStringLiteral("No recent sources"));
    QVERIFY(!entries.front().Enabled);
  }

  // The source box's context menu (right button, the menu key) carries the recent sources.
  void contextMenuCarriesTheList() {
    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    bool offered = false;
    QTimer::singleShot(200, &form, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu != nullptr) {
        offered = menu->actions().contains(Part<QMenu>(form, "RecentSourcesMenu")->menuAction());
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            Part<QLineEdit>(form, "SourcePathEdit")->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Part<QLineEdit>(form, "SourcePathEdit"), &event);
    QVERIFY(offered);
  }

  // The menu in the user's language (app.RecentPlacesInRussian runs this under ru_RU), and the
  // map's legend of far stations with it.
  void menuSpeaksTheLocale() {
    TWindowFixture fixture;
    fixture.Write(QStringLiteral("gone.dat"), sources::Lines({sources::Station511("01")}));
    TRecentPlaces().RememberSource(fixture.Path(QStringLiteral("gone.dat")));
    QVERIFY(QFile::remove(fixture.Path(QStringLiteral("gone.dat"))));
    const bool russian = QLocale::system().language() == QLocale::Russian;
    TMainWindow& form = *fixture.Form;
    QCOMPARE(Part<QMenu>(form, "RecentSourcesMenu")->title(),
             russian ? QStringLiteral("&Недавние исходные файлы") : "&Recent sources");
    std::vector<TShownEntry> entries = ShownEntries(*Part<QMenu>(form, "RecentSourcesMenu"));
    QVERIFY(entries.front().Text.endsWith(russian ? QStringLiteral("(отсутствует)") : "(missing)"));
    QCOMPARE(entries.back().Text,
             russian ? QStringLiteral("&Очистить список недавних мест") : "&Clear recent places");
    TRecentPlaces().Clear();
    entries = ShownEntries(*Part<QMenu>(form, "RecentSourcesMenu"));
    QCOMPARE(entries.front().Text,
             russian ? QStringLiteral("Недавних исходных файлов нет") : "No recent sources");
    const auto farLegend = [](int stations) {
      return QCoreApplication::translate("sondrix::TCruiseMap", "%n stations far from the others",
                                         nullptr, stations);
    };
    QCOMPARE(farLegend(1), russian ? QStringLiteral("1 станция далеко от остальных")
                                   : "1 station far from the others");
    QCOMPARE(farLegend(3), russian ? QStringLiteral("3 станции далеко от остальных")
                                   : "3 stations far from the others");
    QCOMPARE(farLegend(11), russian ? QStringLiteral("11 станций далеко от остальных")
                                    : "11 stations far from the others");
  }

  // A conversion remembers its source and its target's folder; the next window's dialogs start
  // there, and a file chosen in a dialog is remembered as well.
  void dialogsStartInRememberedFolders() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("in/cruise.dat"));
    const QString target = dir.filePath(QStringLiteral("out/cruise.txt"));
    {
      TWindowFixture fixture;
      QFile file(source);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(sources::Lines({sources::Station511("02"), sources::Data511()}));
      file.close();
      Part<QLineEdit>(*fixture.Form, "SourcePathEdit")->setText(source);
      Part<QLineEdit>(*fixture.Form, "TargetPathEdit")->setText(target);
      QVERIFY(ConvertAndWait(*fixture.Form));
      QVERIFY(QFile::exists(target));
    }
    QCOMPARE(TRecentPlaces().Sources(), QStringList{source});

    TWindowFixture fixture;
    TMainWindow& form = *fixture.Form;
    QCOMPARE(Part<TFileDialog>(form, "SourceDialog")->directory().absolutePath(),
             dir.filePath(QStringLiteral("in")));
    QCOMPARE(Part<TFileDialog>(form, "TargetDialog")->directory().absolutePath(),
             dir.filePath(QStringLiteral("out")));

    fixture.Write(QStringLiteral("picked.dat"), sources::Lines({sources::Station511("01")}));
    QString startedIn;
    TModalScript script(&form);
    script.WorkFileDialog([&](QFileDialog& dialog) {
      startedIn = dialog.directory().absolutePath();
      ChooseFile(dialog, fixture.Path(QStringLiteral("picked.dat")));
    });
    TWindowFixture::Click(Part<TImageButton>(form, "SourceButton"));
    QVERIFY(script.AllStepsDone());
    QCOMPARE(startedIn, dir.filePath(QStringLiteral("in")));
    QCOMPARE(TRecentPlaces().Sources().front(), fixture.Path(QStringLiteral("picked.dat")));
    QCOMPARE(TRecentPlaces().SourceFolder(), QDir(fixture.Path(QString())).absolutePath());
  }
};

SONDRIX_TEST_MAIN(RecentPlacesTest)

#include "RecentPlacesTest.moc"
