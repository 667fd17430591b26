#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace sondrix {

// The places used last time, kept in the desktop's usual settings file (QSettings, organisation
// and application "Sondrix"): the folder of the last source, the folder of the last target and
// the recent sources, newest first. Paths only, a few of them: nothing of a file's contents.
// The main window and the data view share one list.
class TRecentPlaces {
  Q_DECLARE_TR_FUNCTIONS(TRecentPlaces)

 public:
  static constexpr int MaxSources = 8;
  // Longer than any path a system hands out: a longer text is no path and is not kept.
  static constexpr int MaxPathLength = 4096;

  QString SourceFolder() const;
  QString TargetFolder() const;
  // Newest first, at most MaxSources, missing files included (the menu marks them).
  QStringList Sources() const;

  // A source used: its folder becomes the source folder and it heads the recent list. Only an
  // existing file is listed.
  void RememberSource(const QString& path);
  // A target used: its folder becomes the target folder.
  void RememberTarget(const QString& path);
  // Forgets every place.
  void Clear();

  // Refills `menu` each time it is about to show: the recent sources (&1 to &8 for the keyboard),
  // a missing one greyed and marked, then "Clear recent places". `open` gets the chosen path.
  static void ServeMenu(QMenu* menu, std::function<void(const QString&)> open);
};

}  // namespace sondrix
