#include "DataView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "CruiseIndexLoader.h"
#include "CruiseMap.h"
#include "ProblemMessage.h"
#include "ProfilePlot.h"
#include "RecentPlaces.h"
#include "StationTableModel.h"
#include "WindowTexts.h"
#include "sondrix/FileSystem.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The layouts' parameter names and units as the window shows them; the sheet keeps the layouts'
// own. Chemical symbols and pH stand in every language.
[[maybe_unused]] constexpr const char* ShownColumnWords[] = {
    QT_TRANSLATE_NOOP("sondrix::TDataView", "Depth"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "Temperature"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "Salinity"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "Alc"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "PSum"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "TotNIT"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "CLOROPHILL_A"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "Okisl"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "m"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "C"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "promille"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "mg-at/l"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "mg-ecv/l"),
    QT_TRANSLATE_NOOP("sondrix::TDataView", "ml-g/l"),
};

QString ShownWord(std::string_view word) {
  const QByteArray key(word.data(), static_cast<qsizetype>(word.size()));
  return QCoreApplication::translate("sondrix::TDataView", key.constData());
}

// "Temperature [C]", in the user's language.
QString ColumnTitle(const TColumn& column) {
  return ShownWord(column.Name) + QStringLiteral(" [") + ShownWord(column.Unit) + QLatin1Char(']');
}

// A source line with every byte one character, control characters drawn as their symbols, so
// that columns stay where they are.
QString VisibleLine(const std::string& line) {
  QString text;
  text.reserve(static_cast<qsizetype>(line.size()));
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      text += QChar(0x2400 + byte);
    } else if (byte == 0x7F) {
      text += QChar(0x2421);
    } else {
      text += QChar(byte);
    }
  }
  return text;
}

// "         1         2" over "12345678901234567890", as far as `columns`.
std::pair<QString, QString> ColumnRuler(int columns) {
  QString tens, units;
  for (int c = 1; c <= columns; ++c) {
    tens += c % 10 == 0 ? QString::number(c / 10 % 10) : QStringLiteral(" ");
    units += QString::number(c % 10);
  }
  return {tens, units};
}

}  // namespace

TDataView::TDataView(std::string decimalSeparator, QWidget* parent)
    : QWidget(parent, Qt::Window),
      DecimalSeparator(std::move(decimalSeparator)),
      Loader(new TCruiseIndexLoader(this)) {
  setObjectName(QStringLiteral("DataView"));
  setWindowTitle(tr("Sondrix - Data view"));
  CreateControls();
  Loader->OnBatch = [this](std::vector<TIndexedStation> stations,
                           std::vector<TIndexedProblem> problems, const TIndexProgress& progress) {
    TakeBatch(std::move(stations), std::move(problems), progress);
  };
  Loader->OnFinished = [this](const TIndexSummary& summary, const QString& failure) {
    Finish(summary, failure);
  };
  resize(PreferredSize);
}

TDataView::~TDataView() {
  Loader->Stop();
}

void TDataView::CreateControls() {
  SourceButton = new QPushButton(tr("&Source..."), this);
  SourceButton->setObjectName(QStringLiteral("SourceButton"));
  auto* recentButton = new QToolButton(this);
  recentButton->setObjectName(QStringLiteral("RecentButton"));
  recentButton->setText(tr("Recent"));
  recentButton->setPopupMode(QToolButton::InstantPopup);
  auto* recentMenu = new QMenu(recentButton);
  recentButton->setMenu(recentMenu);
  TRecentPlaces::ServeMenu(recentMenu, [this](const QString& path) { OpenSource(path); });
  SourceLabel = new QLabel(this);
  SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
  SourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setRange(0, 1000);
  Progress->setMaximumWidth(160);
  Progress->setTextVisible(false);
  Progress->hide();
  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));

  Map = new TCruiseMap(this);
  Map->setObjectName(QStringLiteral("Map"));

  ParameterChooser = new QComboBox(this);
  ParameterChooser->setObjectName(QStringLiteral("ParameterChooser"));
  ParameterChooser->setAccessibleName(tr("Parameter"));
  Profiles = new TProfilePlot(this);
  Profiles->setObjectName(QStringLiteral("Profiles"));
  auto* profilePane = new QWidget(this);
  auto* profileLayout = new QVBoxLayout(profilePane);
  profileLayout->setContentsMargins(0, 0, 0, 0);
  auto* chooserRow = new QHBoxLayout;
  auto* parameterLabel = new QLabel(tr("&Parameter:"), profilePane);
  parameterLabel->setBuddy(ParameterChooser);
  chooserRow->addWidget(parameterLabel);
  chooserRow->addWidget(ParameterChooser, 1);
  profileLayout->addLayout(chooserRow);
  profileLayout->addWidget(Profiles, 1);

  Stations = new TStationTableModel(this);
  Stations->setObjectName(QStringLiteral("Stations"));
  SortedStations = new TStationSortModel(this);
  SortedStations->setObjectName(QStringLiteral("SortedStations"));
  SortedStations->setSourceModel(Stations);
  SortedStations->setSortRole(TStationTableModel::SortRole);
  StationTable = new QTableView(this);
  StationTable->setObjectName(QStringLiteral("StationTable"));
  StationTable->setModel(SortedStations);
  StationTable->setSortingEnabled(true);
  StationTable->sortByColumn(TStationTableModel::LineColumn, Qt::AscendingOrder);
  StationTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  StationTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StationTable->verticalHeader()->hide();
  StationTable->verticalHeader()->setDefaultSectionSize(StationTable->fontMetrics().height() + 6);
  StationTable->horizontalHeader()->setStretchLastSection(true);
  StationTable->setAlternatingRowColors(true);
  StationTable->setAccessibleName(tr("Stations"));

  ProblemList = new QTreeWidget(this);
  ProblemList->setObjectName(QStringLiteral("ProblemList"));
  ProblemList->setColumnCount(3);
  ProblemList->setHeaderLabels({tr("Line"), tr("Record"), tr("Problem")});
  ProblemList->setRootIsDecorated(false);
  ProblemList->setUniformRowHeights(true);
  ProblemList->setAccessibleName(tr("Problems"));
  ProblemCaption = new QLabel(this);
  ProblemCaption->setObjectName(QStringLiteral("ProblemCaption"));
  ProblemLine = new QPlainTextEdit(this);
  ProblemLine->setObjectName(QStringLiteral("ProblemLine"));
  ProblemLine->setReadOnly(true);
  ProblemLine->setLineWrapMode(QPlainTextEdit::NoWrap);
  ProblemLine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ProblemLine->setMaximumHeight(ProblemLine->fontMetrics().height() * 4 + 16);
  ProblemLine->setAccessibleName(tr("Line of the problem"));
  auto* problemPane = new QWidget(this);
  auto* problemLayout = new QVBoxLayout(problemPane);
  problemLayout->setContentsMargins(0, 0, 0, 0);
  problemLayout->addWidget(ProblemList, 1);
  problemLayout->addWidget(ProblemCaption);
  problemLayout->addWidget(ProblemLine);

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->addTab(StationTable, tr("S&tations"));
  Tabs->addTab(problemPane, tr("P&roblems"));

  auto* upper = new QSplitter(Qt::Horizontal, this);
  upper->addWidget(Map);
  upper->addWidget(profilePane);
  upper->setStretchFactor(0, 3);
  upper->setStretchFactor(1, 2);
  auto* whole = new QSplitter(Qt::Vertical, this);
  whole->addWidget(upper);
  whole->addWidget(Tabs);
  whole->setStretchFactor(0, 3);
  whole->setStretchFactor(1, 2);

  auto* top = new QHBoxLayout;
  top->addWidget(SourceButton);
  top->addWidget(recentButton);
  top->addWidget(SourceLabel, 1);
  top->addWidget(Progress);
  top->addWidget(StatusLabel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top);
  layout->addWidget(whole, 1);

  connect(SourceButton, &QPushButton::clicked, this, &TDataView::ChooseSource);
  connect(StationTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TDataView::TableSelectionChanged);
  connect(Map, &TCruiseMap::StationClicked, this, &TDataView::MapStationClicked);
  connect(Map, &TCruiseMap::FarStationsClicked, this, [this] {
    Tabs->setCurrentIndex(0);
    SelectStations(Map->FarStations());
  });
  connect(ParameterChooser, &QComboBox::currentIndexChanged, this, &TDataView::ShowParameter);
  connect(ProblemList, &QTreeWidget::currentItemChanged, this,
          [this] { ShowProblem(ProblemList->indexOfTopLevelItem(ProblemList->currentItem())); });
}

void TDataView::ChooseSource() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Source file"), TRecentPlaces().SourceFolder(),
      tr("TGM-3M files (*.dat)") + QStringLiteral(";;") + tr("All files (*)"));
  if (!path.isEmpty()) OpenSource(path);
}

void TDataView::OpenSource(const QString& path, std::optional<int> layoutIndex) {
  Loader->Stop();
  Path = path;
  TRecentPlaces().RememberSource(path);
  Stations->Clear();
  Map->Clear();
  ProblemList->clear();
  ProblemRows.clear();
  ProblemLine->clear();
  ProblemCaption->clear();
  ShownProfiles.clear();
  SelectedForProfiles.clear();
  Profiles->SetCurves({}, {}, {});
  ProblemCount = 0;
  NoticeCount = 0;
  BytesRead = 0;
  TotalBytes = 0;
  LastSummary = {};
  FirstStationsAt = -1;
  FullAt = -1;
  SourceLabel->setText(QDir::toNativeSeparators(path));
  Progress->setValue(0);
  Progress->show();

  // The layout is known before the first batch, so the parameters can be offered at once.
  LayoutIndex = layoutIndex.value_or(DetectSourceLayoutIndex(path.toStdString()));
  const TLayoutDescription& description = LayoutDescription(LayoutIndex);
  {
    const QSignalBlocker blocker(ParameterChooser);
    const QString chosen = ParameterChooser->currentText();
    ParameterChooser->clear();
    for (std::size_t c = 1; c < description.Columns.size(); ++c)
      ParameterChooser->addItem(ColumnTitle(description.Columns[c]));
    const int again = ParameterChooser->findText(chosen);
    ParameterChooser->setCurrentIndex(again >= 0 ? again : 0);
  }

  TIndexOptions options;
  options.DecimalSeparator = DecimalSeparator;
  options.LayoutIndex = LayoutIndex;
  SinceOpen.start();
  Loader->Start(path, options);
  ShowStatus();
}

bool TDataView::Loading() const {
  return Loader->Running();
}

void TDataView::TakeBatch(std::vector<TIndexedStation> stations,
                          std::vector<TIndexedProblem> problems, const TIndexProgress& progress) {
  if (Stations->rowCount() == 0) Stations->SetCruise(Latin1(progress.Cruise));
  ReserveForSource(stations.size(), progress);
  std::vector<QPointF> positions;
  positions.reserve(stations.size());
  for (const TIndexedStation& station : stations)
    positions.emplace_back(station.Longitude, station.Latitude);
  if (!positions.empty()) {
    Map->AppendStations(positions);
    if (FirstStationsAt < 0) FirstStationsAt = SinceOpen.elapsed();
  }
  Stations->Append(std::move(stations));

  QList<QTreeWidgetItem*> items;
  for (const TIndexedProblem& problem : problems) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::number(problem.Problem.Line));
    item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(1,
                  QString::fromStdString(RecordKindText(problem.Problem.Record, WindowLanguage())));
    const QString message =
        QString::fromStdString(ProblemMessage(problem.Problem, WindowLanguage()));
    if (problem.Problem.Severity == TSeverity::Notice) {
      // Converted all the same: told apart from the lines a conversion stops at.
      item->setText(2, tr("Notice: %1").arg(message));
      item->setForeground(2, palette().brush(QPalette::Disabled, QPalette::Text));
    } else {
      item->setText(2, message);
    }
    // A long message is cut to the column: the hint holds it whole.
    item->setToolTip(2, item->text(2));
    item->setToolTip(1, item->text(1));
    items.append(item);
  }
  ProblemList->addTopLevelItems(items);
  ProblemRows.insert(ProblemRows.end(), std::make_move_iterator(problems.begin()),
                     std::make_move_iterator(problems.end()));
  ProblemCount = progress.Problems;
  NoticeCount = progress.Notices;
  BytesRead = progress.Bytes;
  TotalBytes = progress.TotalBytes;
  ShowStatus();
}

// Room for the whole source's stations, guessed from the bytes a station took so far: a list
// grown by doubling moved a million stations at once, 85 ms of one batch's handling.
void TDataView::ReserveForSource(std::size_t arriving, const TIndexProgress& progress) {
  const std::size_t held = Stations->Stations().size() + arriving;
  if (held < 4096 || progress.Bytes == 0 || progress.TotalBytes <= progress.Bytes) return;
  const double perByte = static_cast<double>(held) / static_cast<double>(progress.Bytes);
  const auto expected =
      static_cast<std::size_t>(perByte * static_cast<double>(progress.TotalBytes));
  // With room to spare, so that a guess a little higher later does not move the list again.
  if (expected > Stations->Stations().capacity()) Stations->Reserve(expected + expected / 4);
}

void TDataView::Finish(const TIndexSummary& summary, const QString& failure) {
  LastSummary = summary;
  Map->FindFarStations();
  Map->update();
  FullAt = SinceOpen.elapsed();
  Progress->hide();
  if (!failure.isEmpty()) {
    StatusLabel->setText(tr("Cannot read the source: %1").arg(failure));
  } else {
    ProblemCount = summary.Problems;
    NoticeCount = summary.Notices;
    ShowStatus();
  }
  for (int column = 0; column < TStationTableModel::ColumnCount; ++column) {
    if (column != TStationTableModel::LineColumn) StationTable->resizeColumnToContents(column);
  }
  emit LoadFinished();
}

void TDataView::ShowStatus() {
  if (TotalBytes > 0 && Loader->Running()) {
    Progress->setValue(static_cast<int>(1000.0 * static_cast<double>(BytesRead) /
                                        static_cast<double>(TotalBytes)));
  }
  QString text = tr("Layout %1, %n stations", nullptr, Stations->rowCount())
                     .arg(Latin1(LayoutName(LayoutIndex)));
  if (LastSummary.DataRecords > 0) {
    text +=
        tr(", %1 rows", nullptr, PluralCount(LastSummary.DataRecords)).arg(LastSummary.DataRecords);
  }
  text += tr(", %1 problems", nullptr, PluralCount(ProblemCount)).arg(ProblemCount);
  if (NoticeCount > 0) {
    text += tr(", %1 notices", nullptr, PluralCount(NoticeCount)).arg(NoticeCount);
  }
  const auto listed = static_cast<std::int64_t>(ProblemRows.size());
  if (ProblemCount + NoticeCount > listed && !Loader->Running())
    text += tr(" (the first %1 listed)", nullptr, PluralCount(listed)).arg(listed);
  if (LastSummary.End == TIndexEnd::Stopped) text += tr(", stopped");
  StatusLabel->setText(text);
  Tabs->setTabText(1, NoticeCount > 0
                          ? tr("P&roblems (%1, %2 notices)", nullptr, PluralCount(NoticeCount))
                                .arg(ProblemCount)
                                .arg(NoticeCount)
                          : tr("P&roblems (%1)").arg(ProblemCount));
}

void TDataView::SelectStations(const std::vector<std::size_t>& stations) {
  QItemSelection selection;
  for (const std::size_t station : stations) {
    if (station >= Stations->Stations().size()) continue;
    const QModelIndex index =
        SortedStations->mapFromSource(Stations->index(static_cast<int>(station), 0));
    selection.select(index, index);
  }
  StationTable->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!selection.isEmpty()) {
    StationTable->scrollTo(selection.indexes().constFirst());
    StationTable->selectionModel()->setCurrentIndex(selection.indexes().constFirst(),
                                                    QItemSelectionModel::NoUpdate);
  }
}

std::vector<std::size_t> TDataView::SelectedStations() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : StationTable->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(SortedStations->mapToSource(index).row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TDataView::TableSelectionChanged() {
  const std::vector<std::size_t> selected = SelectedStations();
  Map->SetSelected(selected);
  ReadProfiles();
}

void TDataView::MapStationClicked(std::size_t station) {
  std::vector<std::size_t> stations;
  if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
    stations = SelectedStations();
    const auto at = std::find(stations.begin(), stations.end(), station);
    if (at != stations.end()) {
      stations.erase(at);
    } else {
      stations.push_back(station);
    }
  } else {
    stations.push_back(station);
  }
  Tabs->setCurrentIndex(0);
  SelectStations(stations);
}

void TDataView::ReadProfiles() {
  std::vector<std::size_t> selected = SelectedStations();
  if (selected.size() > MaxProfileStations) selected.resize(MaxProfileStations);
  ShownProfiles.clear();
  SelectedForProfiles.clear();
  const std::shared_ptr<TFileSystem> files = NewSystemFileSystem();
  const TStationLayout& layout = *BuiltInLayouts().At(LayoutIndex).Layout;
  for (const std::size_t station : selected) {
    try {
      ShownProfiles.push_back(
          ReadStationProfile(*files, Path.toStdString(), layout, Stations->Station(station)));
      SelectedForProfiles.push_back(station);
    } catch (const TIoError& error) {
      StatusLabel->setText(tr("Cannot read the profile: %1")
                               .arg(TWindowTexts::IoFailureCause(error.Code, Path, {})));
    }
  }
  ShowParameter();
}

void TDataView::ShowParameter() {
  const TLayoutDescription& description = LayoutDescription(LayoutIndex);
  const std::size_t column =
      static_cast<std::size_t>(std::max(ParameterChooser->currentIndex(), 0)) + 1;
  if (column >= description.Columns.size()) return;
  std::vector<TProfileCurve> curves;
  for (std::size_t n = 0; n < ShownProfiles.size(); ++n) {
    const TProfile& profile = ShownProfiles[n];
    TProfileCurve curve;
    const TIndexedStation& station = Stations->Station(SelectedForProfiles[n]);
    curve.Label = StationLabel(station) + QStringLiteral("  ") + LocaleDateText(station.Date);
    // A level shows where both its depth and the parameter have a value.
    std::map<std::int32_t, double> depths;
    for (const TProfileValue& depth : profile.Columns[0])
      depths.emplace(depth.Level, depth.Value);
    for (const TProfileValue& value : profile.Columns[column]) {
      if (const auto depth = depths.find(value.Level); depth != depths.end())
        curve.Points.emplace_back(value.Value, depth->second);
    }
    curves.push_back(std::move(curve));
  }
  Profiles->SetCurves(ColumnTitle(description.Columns[column]), ColumnTitle(description.Columns[0]),
                      std::move(curves));
}

void TDataView::ShowProblem(int problemRow) {
  if (problemRow < 0 || problemRow >= static_cast<int>(ProblemRows.size())) {
    ProblemCaption->clear();
    ProblemLine->clear();
    return;
  }
  const TIndexedProblem& problem = ProblemRows[static_cast<std::size_t>(problemRow)];
  if (ProblemList->currentItem() != ProblemList->topLevelItem(problemRow)) {
    const QSignalBlocker blocker(ProblemList);
    ProblemList->setCurrentItem(ProblemList->topLevelItem(problemRow));
  }
  // The station the line belongs to, on the map and in the table.
  const std::optional<std::size_t> station = StationOfLine(problem.Problem);
  SelectStations(station ? std::vector<std::size_t>{*station} : std::vector<std::size_t>{});
  std::optional<std::string> line;
  try {
    line = ReadProblemLine(*NewSystemFileSystem(), Path.toStdString(), problem);
  } catch (const TIoError& error) {
    ProblemCaption->setText(
        tr("Cannot read the line: %1").arg(TWindowTexts::IoFailureCause(error.Code, Path, {})));
    ProblemLine->clear();
    return;
  }
  if (!line) {
    ProblemCaption->setText(tr("Line %1: past the end of the source").arg(problem.Problem.Line));
    ProblemLine->clear();
    return;
  }
  const int start = problem.Problem.StartColumn;
  const int width = std::max(problem.Problem.Width, 1);
  ProblemCaption->setText(start > 0 ? tr("Line %1, columns %2:")
                                          .arg(problem.Problem.Line)
                                          .arg(QString::fromStdString(ColumnsText(problem.Problem)))
                                    : tr("Line %1:").arg(problem.Problem.Line));
  const QString text = VisibleLine(*line);
  const int rulerColumns =
      std::max<int>(static_cast<int>(text.size()), start > 0 ? start + width - 1 : 0);
  const auto [tens, units] = ColumnRuler(rulerColumns);
  ProblemLine->setPlainText(tens + QLatin1Char('\n') + units + QLatin1Char('\n') + text);

  // The faulty columns, on the ruler and on the line (past the line's end, on the ruler only).
  QList<QTextEdit::ExtraSelection> marks;
  if (start > 0) {
    QTextCharFormat fault;
    fault.setBackground(QColor(255, 200, 90));
    fault.setForeground(QColor(140, 0, 0));
    fault.setFontWeight(QFont::Bold);
    for (int block = 0; block < 3; ++block) {
      const QTextBlock textBlock = ProblemLine->document()->findBlockByNumber(block);
      const int from = std::min(start - 1, textBlock.length() - 1);
      const int to = std::min(start - 1 + width, textBlock.length() - 1);
      if (to <= from) continue;
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(textBlock);
      mark.cursor.setPosition(textBlock.position() + from);
      mark.cursor.setPosition(textBlock.position() + to, QTextCursor::KeepAnchor);
      mark.format = fault;
      marks.append(mark);
    }
  }
  ProblemLine->setExtraSelections(marks);
}

// A data record's station is the last one before it; a faulty station record was not indexed and
// so has none.
std::optional<std::size_t> TDataView::StationOfLine(const TSourceProblem& problem) const {
  const std::int64_t line = problem.Line;
  const std::vector<TIndexedStation>& stations = Stations->Stations();
  const auto after = std::upper_bound(
      stations.begin(), stations.end(), line,
      [](std::int64_t wanted, const TIndexedStation& station) { return wanted < station.Line; });
  if (after == stations.begin()) return std::nullopt;
  if (problem.Record == TRecordKind::Station && std::prev(after)->Line != line) return std::nullopt;
  return static_cast<std::size_t>(after - stations.begin() - 1);
}

// The size the user left, else the preferred one, and never larger than the screen's free area
// with the frame: at twice the scale the fixed size was cut on a 1600 x 1000 screen.
QSize TDataView::FittedSize() const {
  QSize size = QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"))
                   .value(QStringLiteral("DataView/Size"), PreferredSize)
                   .toSize();
  if (!size.isValid()) size = PreferredSize;
  const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (shown == nullptr) return size;
  const QRect free = shown->availableGeometry();
  // The frame is known only once the window is on the screen; a title bar's worth until then.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize margins = frame.isValid() && !frame.isEmpty() ? frame : QSize(16, 40);
  return size.boundedTo(free.size() - margins).expandedTo(minimumSizeHint().boundedTo(free.size()));
}

void TDataView::showEvent(QShowEvent* event) {
  if (!Sized) {
    Sized = true;
    resize(FittedSize());
    // Whole on the screen: a window moved to fit keeps its frame inside the free area.
    if (const QScreen* shown = screen()) {
      const QRect free = shown->availableGeometry();
      QRect frame = frameGeometry();
      if (!free.contains(frame)) {
        frame.moveTopLeft(QPoint(std::clamp(frame.left(), free.left(),
                                            std::max(free.left(), free.right() - frame.width())),
                                 std::clamp(frame.top(), free.top(),
                                            std::max(free.top(), free.bottom() - frame.height()))));
        move(frame.topLeft());
      }
    }
  }
  QWidget::showEvent(event);
}

void TDataView::closeEvent(QCloseEvent* event) {
  Loader->Stop();
  QSettings(QStringLiteral("Sondrix"), QStringLiteral("Sondrix"))
      .setValue(QStringLiteral("DataView/Size"), size());
  QWidget::closeEvent(event);
}

}  // namespace sondrix
