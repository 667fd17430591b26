#include <QIcon>

#include "Main_Unit.h"
#include "SondrixApplication.h"

int main(int argc, char* argv[]) {
  sondrix::TSondrixApplication application(argc, argv);
  sondrix::TForm1 form;
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/sondrix.png")));
  form.show();
  return QApplication::exec();
}
