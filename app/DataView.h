#pragma once

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "sondrix/CruiseIndex.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QTreeWidget;

namespace sondrix {

class TCruiseIndexLoader;
class TCruiseMap;
class TProfilePlot;
class TStationTableModel;

// A second window that shows a source before (or after) it is converted: the stations on a map
// and in a table, linked both ways, the profiles of the chosen stations, and the problems that
// `--check` lists with the line of each. The source is indexed on a worker thread and the window
// fills as it goes.
class TDataView : public QWidget {
  Q_OBJECT

 public:
  // Positions are read with `decimalSeparator`, the user's, as a conversion reads them.
  explicit TDataView(std::string decimalSeparator = ".", QWidget* parent = nullptr);
  ~TDataView() override;

  // Reads the source anew; the layout is detected from its first line unless given.
  void OpenSource(const QString& path, std::optional<int> layoutIndex = std::nullopt);
  QString SourcePath() const { return Path; }
  bool Loading() const;
  // The summary of the last finished load.
  const TIndexSummary& Summary() const { return LastSummary; }
  // What the problem's line shows: "Line 23: ..." above the line with its columns marked.
  void ShowProblem(int problemRow);
  // Selects stations (rows of the model, in file order), as a click in the table would.
  void SelectStations(const std::vector<std::size_t>& stations);
  // The stations selected, in file order.
  std::vector<std::size_t> SelectedStations() const;
  // Milliseconds from OpenSource to the first stations on the map, and to the end; -1 until then.
  qint64 FirstStationsMs() const { return FirstStationsAt; }
  qint64 FullMs() const { return FullAt; }

  // The window's parts; each object name is the member's name.
  QPushButton* SourceButton;
  QLabel* SourceLabel;
  QProgressBar* Progress;
  QLabel* StatusLabel;
  TCruiseMap* Map;
  QComboBox* ParameterChooser;
  TProfilePlot* Profiles;
  QTabWidget* Tabs;
  QTableView* StationTable;
  TStationTableModel* Stations;
  QSortFilterProxyModel* SortedStations;
  QTreeWidget* ProblemList;
  QLabel* ProblemCaption;
  QPlainTextEdit* ProblemLine;

 signals:
  void LoadFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void ChooseSource();
  void TakeBatch(std::vector<TIndexedStation> stations, std::vector<TIndexedProblem> problems,
                 const TIndexProgress& progress);
  void ReserveForSource(std::size_t arriving, const TIndexProgress& progress);
  void Finish(const TIndexSummary& summary, const QString& failure);
  void TableSelectionChanged();
  void MapStationClicked(std::size_t station);
  void ReadProfiles();
  void ShowParameter();
  void ShowStatus();
  // The station a problem's line belongs to, in file order.
  std::optional<std::size_t> StationOfLine(const TSourceProblem& problem) const;
  // The remembered size, fitted into the screen's free area.
  QSize FittedSize() const;

  std::string DecimalSeparator;
  TCruiseIndexLoader* Loader;
  QString Path;
  int LayoutIndex = 0;
  std::int64_t ProblemCount = 0;
  std::int64_t NoticeCount = 0;  // fields read with blanks after their digits as zeros
  std::uint64_t BytesRead = 0;
  std::uint64_t TotalBytes = 0;
  std::vector<TIndexedProblem> ProblemRows;
  std::vector<TProfile> ShownProfiles;  // of SelectedForProfiles, in order
  std::vector<std::size_t> SelectedForProfiles;
  TIndexSummary LastSummary;
  QElapsedTimer SinceOpen;
  qint64 FirstStationsAt = -1;
  qint64 FullAt = -1;
  bool Sized = false;
};

// The data view's size until the user gives it another, in logical pixels.
inline constexpr QSize PreferredSize{1000, 720};

// The most stations whose profiles are drawn at once: more curves than colours say nothing.
inline constexpr std::size_t MaxProfileStations = 8;

}  // namespace sondrix
