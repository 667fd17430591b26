#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "RunController.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix {

// A source of a batch and the folder under the target folder its target goes to ("" for the
// target folder itself, "a/b" for a file found in the subfolder a/b of a folder given).
struct TBatchSource {
  QString Path;
  QString Subfolder;
};

// Which files a batch converts and into what: the sources of the files and folders given, each
// target named and checked as `sondrix-convert -d` names and checks them, by the engine's own
// batch naming, before any file is touched.
struct TBatchPlan {
  QString Folder{};
  std::vector<TBatchSource> Sources{};
  // In the order of Sources; each with its layout, its size and the subfolder to make for it.
  std::vector<TRunJob> Jobs{};
  // Why the batch must not start (two sources into one target...); empty when it may.
  QString Collision{};
  // How many of the targets exist already: asked about once, before the first file.
  int ExistingTargets = 0;
};

class TBatchPlanner {
 public:
  // The files a batch converts: each regular file named, and the TGM-3M files (*.dat, *.DAT) of
  // each folder named with those of its subfolders, as `sondrix-convert -r` lists them; anything
  // else (a pipe, a device) is passed over, since reading it could wait for ever.
  static std::vector<TBatchSource> Sources(const QStringList& paths);

  // The targets of `sources` in `folder`, in the format of `kind`; each source's layout is
  // `layoutIndex`, else the one its first line gives.
  static TBatchPlan Plan(std::vector<TBatchSource> sources, const QString& folder, TOutputKind kind,
                         std::optional<int> layoutIndex);
};

// Makes the subfolder under the batch's folder a step at a time, never through a symbolic link
// (which would make folders outside it); false when a step is refused or fails.
bool MakeBatchSubfolder(const std::string& folder, const std::string& subfolder);

}  // namespace sondrix
