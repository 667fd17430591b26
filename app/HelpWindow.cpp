#include "HelpWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace sondrix {

QString THelpWindow::ManualText(TLanguage language) {
  QFile file(language == TLanguage::Russian ? QStringLiteral(":/manual/manual.ru.md")
                                            : QStringLiteral(":/manual/manual.en.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

THelpWindow::THelpWindow(TLanguage language, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Sondrix - Help"));
  Browser = new QTextBrowser(this);
  Browser->setObjectName(QStringLiteral("HelpBrowser"));
  Browser->setOpenExternalLinks(true);
  Browser->setMarkdown(ManualText(language));
  Browser->setAccessibleName(tr("Manual"));
  CloseButton = new QPushButton(tr("Close"), this);
  CloseButton->setObjectName(QStringLiteral("HelpCloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Browser);
  layout->addLayout(buttons);
  // Wide enough for a line of the manual, and never larger than the screen's free area.
  QSize size(560, 520);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
  resize(size);
  Browser->setFocus();
}

void THelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace sondrix
