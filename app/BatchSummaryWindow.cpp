#include "BatchSummaryWindow.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "WindowTexts.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

constexpr int SourceRole = Qt::UserRole;
constexpr int LayoutRole = Qt::UserRole + 1;

QString OneLine(QString text) {
  return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

TBatchSummaryWindow::TBatchSummaryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("BatchSummaryWindow"));
  setWindowTitle(tr("Sondrix - converted files"));
  resize(640, 360);
  Heading = new QLabel(this);
  Heading->setObjectName(QStringLiteral("BatchHeading"));
  Heading->setWordWrap(true);
  Heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Entries = new QTreeWidget(this);
  Entries->setObjectName(QStringLiteral("BatchEntries"));
  Entries->setHeaderLabels({tr("Source file"), tr("Outcome")});
  Entries->setRootIsDecorated(false);
  Entries->setUniformRowHeights(true);
  Entries->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  Entries->setAccessibleName(tr("Converted files"));
  Entries->setAccessibleDescription(
      tr("Every source of the batch and its outcome; Enter opens the source in the data view"));
  Entries->setToolTip(tr("Enter or a double-click opens the source in the data view"));
  Heading->setBuddy(Entries);
  CloseButton = new QPushButton(tr("Close"), this);
  CloseButton->setObjectName(QStringLiteral("BatchCloseButton"));
  CloseButton->setAccessibleName(tr("Close"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Heading);
  layout->addWidget(Entries, 1);
  layout->addWidget(CloseButton, 0, Qt::AlignRight);
  connect(Entries, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { Activated(item); });
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

QString TBatchSummaryWindow::EntryText(const TBatchEntry& entry) {
  if (!entry.Outcome) return tr("not converted: the batch was stopped");
  const TRunOutcome& outcome = *entry.Outcome;
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      return tr("converted: %1 stations", nullptr, PluralCount(outcome.Written.Stations))
                 .arg(outcome.Written.Stations) +
             tr(", %1 rows", nullptr, PluralCount(outcome.Written.Rows)).arg(outcome.Written.Rows);
    case TRunOutcomeKind::WrongFormat: {
      // What the line held, where the run knows it, and what is at the target: a value NetCDF
      // cannot store leaves no file, a wrong record the stations before it.
      QString text = tr("wrong format at line %1").arg(QString::number(outcome.Line));
      if (!outcome.FailureText.empty()) {
        text += QStringLiteral(": ") + QString::fromStdString(outcome.FailureText);
      }
      switch (outcome.Left) {
        case TTargetLeft::Partial:
          return text + tr("; the stations before it were kept");
        case TTargetLeft::Unchanged:
          return text + tr("; the old target was not changed");
        default:
          return text + tr("; no target was written");
      }
    }
    case TRunOutcomeKind::UnknownFormat:
      return tr("unknown format: the first line is not a layout-%1 station record; nothing "
                "written")
          .arg(QString::fromLatin1(LayoutName(outcome.LayoutIndex).data(),
                                   static_cast<qsizetype>(LayoutName(outcome.LayoutIndex).size())));
    case TRunOutcomeKind::IoFailure:
      return tr("I/O failure: %1")
                 .arg(TWindowTexts::IoFailureCause(outcome.IoCode, entry.Source, entry.Target,
                                                   outcome.Refusal)) +
             (outcome.Left == TTargetLeft::Unchanged ? tr("; the old target was not changed")
                                                     : tr("; no target was written"));
    case TRunOutcomeKind::Stopped:
      return outcome.Left == TTargetLeft::Unchanged ? tr("stopped: the old target was not changed")
                                                    : tr("stopped: not written");
    default:
      return OneLine(TWindowTexts::OutcomeBoxText(outcome));
  }
}

void TBatchSummaryWindow::ShowBatch(const QString& targetFolder,
                                    const std::vector<TBatchEntry>& entries) {
  Entries->clear();
  int converted = 0;
  for (const TBatchEntry& entry : entries) {
    if (entry.Outcome && entry.Outcome->Kind == TRunOutcomeKind::Converted) ++converted;
    auto* item = new QTreeWidgetItem(Entries, {entry.Source, EntryText(entry)});
    item->setData(0, SourceRole, entry.Source);
    item->setData(0, LayoutRole, entry.LayoutIndex);
    item->setToolTip(0, entry.Source);
    item->setToolTip(1, entry.Target);
  }
  Heading->setText(
      tr("%1 of %2 files converted into\n%3")
          .arg(QString::number(converted), QString::number(entries.size()), targetFolder));
  if (Entries->topLevelItemCount() > 0) Entries->setCurrentItem(Entries->topLevelItem(0));
  show();
  raise();
  activateWindow();
  Entries->setFocus();
}

// Escape closes the list, as it closes a dialog.
void TBatchSummaryWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TBatchSummaryWindow::Activated(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  emit OpenInDataView(item->data(0, SourceRole).toString(), item->data(0, LayoutRole).toInt());
}

}  // namespace sondrix
