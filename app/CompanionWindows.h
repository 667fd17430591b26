#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

class QToolButton;
class QWidget;

namespace sondrix {

class TDataView;
class THelpWindow;
class TPathsPanel;

// The windows beside the converting one, which look rather than convert: the data view of a
// source (its button over the source box, Ctrl+I) and the manual (its button beside it, F1).
// Each is made when first asked for and stays.
class TCompanionWindows : public QObject {
  Q_OBJECT

 public:
  // `paths` gives the source the data view opens on; `decimalSeparator` is the sheet's, which
  // the data view's cells show.
  TCompanionWindows(QWidget& window, const TPathsPanel& paths, std::string decimalSeparator);

  QToolButton& DataViewButton() const { return *ViewButton; }
  QToolButton& HelpButton() const { return *ManualButton; }

  // The data view on the source in the box, with the layout chosen for it; empty when none.
  void OpenDataView();
  void OpenInDataView(const QString& source, std::optional<int> layoutIndex);
  void OpenHelp();

 private:
  QToolButton* CreateButton(const char* name, const QString& text, const QString& hint,
                            const QString& accessibleName);

  QWidget& Window;
  const TPathsPanel& Paths;
  std::string DecimalSeparator;
  QToolButton* ViewButton;
  QToolButton* ManualButton;
  TDataView* DataViewWindow = nullptr;
  THelpWindow* HelpWindow = nullptr;
};

}  // namespace sondrix
