#include "CompanionWindows.h"

#include <QShortcut>
#include <QToolButton>
#include <algorithm>

#include "DataView.h"
#include "HelpWindow.h"
#include "PathsPanel.h"
#include "SondrixApplication.h"
#include "WindowFont.h"
#include "WindowTexts.h"

namespace sondrix {

namespace {

// As narrow as the classic window's buttons, or as wide as a translation needs ("Данные").
constexpr int SmallButtonWidth = 42;
constexpr int SmallButtonHeight = 19;

}  // namespace

TCompanionWindows::TCompanionWindows(QWidget& window, const TPathsPanel& paths,
                                     std::string decimalSeparator)
    : QObject(&window),
      Window(window),
      Paths(paths),
      DecimalSeparator(std::move(decimalSeparator)) {
  setObjectName(QStringLiteral("CompanionWindows"));
  ViewButton = CreateButton("DataViewButton", tr("View"),
                            tr("See the source's stations, profiles and problems (Ctrl+I)"),
                            tr("Data view"));
  connect(ViewButton, &QToolButton::clicked, this, [this] { OpenDataView(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), &window);
  connect(shortcut, &QShortcut::activated, this, [this] { OpenDataView(); });

  // The "?" picture stays About.
  ManualButton =
      CreateButton("HelpButton", tr("Help"), tr("The manual of the program (F1)"), tr("Help"));
  connect(ManualButton, &QToolButton::clicked, this,
          [this] { RunGuarded([this] { OpenHelp(); }); });
}

QToolButton* TCompanionWindows::CreateButton(const char* name, const QString& text,
                                             const QString& hint, const QString& accessibleName) {
  auto* button = new QToolButton(&Window);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setFont(WindowFont("Verdana", 10));
  button->setMinimumWidth(SmallButtonWidth);
  button->setFixedHeight(SmallButtonHeight);
  button->setToolTip(hint);
  button->setAccessibleName(accessibleName);
  button->setAttribute(Qt::WA_NoMousePropagation);
  // Out of the tab order, which stays the window's own: the keyboard has Ctrl+I and F1.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void TCompanionWindows::OpenDataView() {
  const QString source = Paths.SourcePath();
  if (source.trimmed().isEmpty()) {
    OpenInDataView({}, std::nullopt);
  } else {
    OpenInDataView(source, Paths.ChosenLayout());
  }
}

void TCompanionWindows::OpenInDataView(const QString& source, std::optional<int> layoutIndex) {
  if (DataViewWindow == nullptr) DataViewWindow = new TDataView(DecimalSeparator, &Window);
  if (!source.isEmpty() && source != DataViewWindow->SourcePath())
    DataViewWindow->OpenSource(source, layoutIndex);
  DataViewWindow->show();
  DataViewWindow->raise();
  DataViewWindow->activateWindow();
}

void TCompanionWindows::OpenHelp() {
  if (HelpWindow == nullptr) {
    HelpWindow = new THelpWindow(WindowLanguage(), &Window);
    HelpWindow->setObjectName(QStringLiteral("HelpWindow"));
  }
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}

}  // namespace sondrix
