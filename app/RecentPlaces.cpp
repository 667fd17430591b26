#include "RecentPlaces.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace sondrix {

namespace {

const QString SourceFolderKey = QStringLiteral("Places/SourceFolder");
const QString TargetFolderKey = QStringLiteral("Places/TargetFolder");
const QString SourcesKey = QStringLiteral("Places/RecentSources");

QSettings Settings() {
  return QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"));
}

// A path worth keeping: absolute, of one line, of a sane length.
bool Keepable(const QString& path) {
  return !path.isEmpty() && path.size() <= TRecentPlaces::MaxPathLength &&
         QDir::isAbsolutePath(path) && !path.contains(QLatin1Char('\n')) &&
         !path.contains(QLatin1Char('\r')) && !path.contains(QChar(0));
}

// A folder read back: kept only while it is still one, so a dialog never starts in nowhere.
QString ExistingFolder(const QString& key) {
  const QString folder = Settings().value(key).toString();
  return Keepable(folder) && QFileInfo(folder).isDir() ? folder : QString();
}

}  // namespace

QString TRecentPlaces::SourceFolder() const {
  return ExistingFolder(SourceFolderKey);
}

QString TRecentPlaces::TargetFolder() const {
  return ExistingFolder(TargetFolderKey);
}

QStringList TRecentPlaces::Sources() const {
  // The file may have been edited by hand: whatever is in it, no more than the list's size of
  // paths is handed out.
  QStringList sources;
  for (const QString& path : Settings().value(SourcesKey).toStringList()) {
    if (Keepable(path) && !sources.contains(path)) sources.append(path);
    if (sources.size() == MaxSources) break;
  }
  return sources;
}

void TRecentPlaces::RememberSource(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return;
  const QString whole = file.absoluteFilePath();
  if (!Keepable(whole)) return;
  QStringList sources = Sources();
  sources.removeAll(whole);
  sources.prepend(whole);
  while (sources.size() > MaxSources)
    sources.removeLast();
  QSettings settings = Settings();
  settings.setValue(SourceFolderKey, file.absolutePath());
  settings.setValue(SourcesKey, sources);
}

void TRecentPlaces::RememberTarget(const QString& path) {
  if (path.trimmed().isEmpty()) return;
  const QString folder = QFileInfo(path).absolutePath();
  if (!Keepable(folder) || !QFileInfo(folder).isDir()) return;
  Settings().setValue(TargetFolderKey, folder);
}

void TRecentPlaces::Clear() {
  QSettings settings = Settings();
  settings.remove(QStringLiteral("Places"));
  // Where the data view kept its own list before the main window shared it.
  settings.remove(QStringLiteral("DataView"));
}

void TRecentPlaces::ServeMenu(QMenu* menu, std::function<void(const QString&)> open) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, open = std::move(open)] {
    menu->clear();
    const QStringList sources = TRecentPlaces().Sources();
    if (sources.isEmpty()) menu->addAction(tr("No recent sources"))->setEnabled(false);
    int number = 0;
    for (const QString& path : sources) {
      ++number;
      // "&1 /data/cruise.dat": the number is the key; an ampersand of the path stays one.
      QString text =
          QStringLiteral("&%1  ").arg(number) +
          QString(QDir::toNativeSeparators(path)).replace(QLatin1Char('&'), QStringLiteral("&&"));
      if (!QFileInfo(path).isFile()) {
        // Gone since: shown, so the list does not seem to lose entries, but not opened.
        QAction* missing = menu->addAction(tr("%1 (missing)").arg(text));
        missing->setEnabled(false);
        missing->setData(path);
        continue;
      }
      QAction* action = menu->addAction(text, menu, [open, path] { open(path); });
      action->setData(path);
    }
    menu->addSeparator();
    // The folders go with the list: after it, the dialogs start where Qt's start.
    QAction* clear =
        menu->addAction(tr("&Clear recent places"), menu, [] { TRecentPlaces().Clear(); });
    clear->setObjectName(QStringLiteral("ClearRecentPlaces"));
  });
}

}  // namespace sondrix
