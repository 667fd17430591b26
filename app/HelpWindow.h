#pragma once

#include <QWidget>

#include "MessageCatalog.h"

class QPushButton;
class QTextBrowser;

namespace sondrix {

// The short manual, in the user's language, inside the program: F1 and the Help button open it.
// Its pages are the docs' manual (docs/manual/), compiled into the program at build time.
class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(TLanguage language, QWidget* parent = nullptr);

  // The manual's text in Markdown, as the program carries it; empty when it is missing.
  static QString ManualText(TLanguage language);

  QTextBrowser* Browser;
  QPushButton* CloseButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace sondrix
