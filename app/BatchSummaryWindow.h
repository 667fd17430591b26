#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "sondrix/ConversionRun.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sondrix {

// One source of a batch and how its run ended; a source the batch did not reach (it was stopped)
// has no outcome.
struct TBatchEntry {
  QString Source{};
  QString Target{};
  int LayoutIndex = 0;
  std::optional<TRunOutcome> Outcome{};
};

// The list a batch of conversions ends with: every source and what became of it (converted,
// wrong format with its line, unknown format, I/O failure). Enter or a double-click on an entry
// asks for its source in the data view. A window of its own, so that it stays while the files are
// looked at.
class TBatchSummaryWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TBatchSummaryWindow(QWidget* parent = nullptr);

  void ShowBatch(const QString& targetFolder, const std::vector<TBatchEntry>& entries);

  // The entry's words, as the list shows them.
  static QString EntryText(const TBatchEntry& entry);

 signals:
  void OpenInDataView(const QString& source, int layoutIndex);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Activated(QTreeWidgetItem* item);

  // Named BatchHeading, BatchEntries and BatchCloseButton.
  QLabel* Heading;
  QTreeWidget* Entries;
  QPushButton* CloseButton;
};

}  // namespace sondrix
