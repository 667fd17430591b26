#include "BatchPlanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "sondrix/BatchTargets.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

bool IsTgmName(const QString& name) {
  return name.endsWith(QLatin1String(".dat")) || name.endsWith(QLatin1String(".DAT"));
}

// Every TGM-3M file under `folder`, to the bottom: the names of each folder in byte order, a
// subfolder where its name falls among them, and no symbolic link below the folder followed (a
// loop of links would never end).
void AddFolderTree(const QString& folder, const QString& subfolder,
                   std::vector<TBatchSource>& sources) {
  QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return QFile::encodeName(a.fileName()) < QFile::encodeName(b.fileName());
  });
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) continue;
    const QString name = entry.fileName();
    if (entry.isDir()) {
      AddFolderTree(entry.absoluteFilePath(),
                    subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name, sources);
    } else if (entry.isFile() && IsTgmName(name)) {
      sources.push_back({entry.absoluteFilePath(), subfolder});
    }
  }
}

std::string Encoded(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

std::vector<TBatchSource> TBatchPlanner::Sources(const QStringList& paths) {
  std::vector<TBatchSource> sources;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir()) {
      AddFolderTree(info.absoluteFilePath(), {}, sources);
    } else if (info.isFile()) {
      sources.push_back({info.absoluteFilePath(), {}});
    }
  }
  return sources;
}

TBatchPlan TBatchPlanner::Plan(std::vector<TBatchSource> sources, const QString& folder,
                               TOutputKind kind, std::optional<int> layoutIndex) {
  TBatchPlan plan{.Folder = folder, .Sources = std::move(sources)};
  const std::string_view extension = OutputEntry(kind).Extension;
  std::vector<TConversionJob> named;
  for (const TBatchSource& source : plan.Sources) {
    // A file found in a subfolder goes to the same subfolder under the target folder.
    const QString targetFolder =
        source.Subfolder.isEmpty() ? folder : folder + QLatin1Char('/') + source.Subfolder;
    const std::string path = Encoded(source.Path);
    named.push_back({path, TargetPathInFolder(Encoded(targetFolder), path, extension)});
    plan.Jobs.push_back({.Source = path,
                         .Target = named.back().Target,
                         .LayoutIndex = layoutIndex ? *layoutIndex : DetectSourceLayoutIndex(path),
                         .Subfolder = Encoded(source.Subfolder),
                         .Bytes = QFileInfo(source.Path).size()});
    if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(named.back().Target))))
      ++plan.ExistingTargets;
  }
  if (const std::string collision = BatchCollision(named).English(); !collision.empty())
    plan.Collision = QFile::decodeName(QByteArray::fromStdString(collision));
  return plan;
}

bool MakeBatchSubfolder(const std::string& folder, const std::string& subfolder) {
  QString path = QFile::decodeName(QByteArray::fromStdString(folder));
  const QString steps = QFile::decodeName(QByteArray::fromStdString(subfolder));
  for (const QString& step : steps.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    path += QLatin1Char('/') + step;
    const QFileInfo info(path);
    if (info.isSymLink()) return false;
    if (info.isDir()) continue;
    if (info.exists() || !QDir().mkdir(path)) return false;
  }
  return true;
}

}  // namespace sondrix
