#include "Main_Unit.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <limits>
#include <mutex>

#include "MessageDialog.h"
#include "NamedColours.h"
#include "SondrixApplication.h"

// The assets are compiled into a static library; this pulls them into every program using it.
static void InitAssets() {
  Q_INIT_RESOURCE(assets);
}

namespace sondrix {

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 184;
constexpr int PictureCount = 10;
// Normal pictures of VrBitmapImage1 to 6; the hover picture is the next number.
constexpr std::array<int, 6> NormalPictures{0, 0, 2, 4, 6, 8};

QFont FontOf(const char* family, int pixelSize) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixelSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QByteArray ResourceBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& text, const QRect& where,
                    const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(where);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_NoMousePropagation);
  return label;
}

QLineEdit* CreateEdit(QWidget* parent, const char* name, const QRect& where) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(where);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background-color: rgb(228, 228, 228); border: 1px solid black; "
                     "padding-left: 1px; }"));
  edit->setAttribute(Qt::WA_NoMousePropagation);
  return edit;
}

}  // namespace

TForm1::TForm1(TFormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Environment(std::move(environment)),
      UserFormats(Environment.ReadUserFormats()) {
  static std::once_flag assetsLoaded;
  std::call_once(assetsLoaded, InitAssets);

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Sondrix - 2004"));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(FontOf("MS Sans Serif", 11));
  QPalette white = palette();
  white.setColor(QPalette::Window, colours::White);
  setPalette(white);
  setAutoFillBackground(true);
  setMouseTracking(true);

  CreateControls();
  ConnectImageButtons();

  CentreOnDesktop();
  FormCreate();
}

void TForm1::CreateControls() {
  VrBitmapList1 = new TVrBitmapList(this);
  VrBitmapList1->setObjectName(QStringLiteral("VrBitmapList1"));
  VrBitmapList1->LoadNumbered(QStringLiteral(":/pictures/%1.bmp"), PictureCount);

  // Creation order is stacking order: later graphic controls lie over earlier ones, and the edit
  // boxes and the memo over all of them.
  VrGradient1 = new TVrGradient(this);
  VrGradient1->setObjectName(QStringLiteral("VrGradient1"));
  VrGradient1->SetColors(colours::White, colours::Gray);
  VrGradient1->AlignToBottom(17);

  const QFont verdana13 = FontOf("Verdana", 13);
  const QString specifyFile = QStringLiteral("Specify file");
  VrBitmapImage1 = CreateImageButton("VrBitmapImage1", 8, 8, 0, specifyFile, true);
  Label1 =
      CreateLabel(this, "Label1", QStringLiteral("Source file"), QRect(64, 13, 70, 16), verdana13);
  Label2 =
      CreateLabel(this, "Label2", QStringLiteral("Target file"), QRect(64, 69, 68, 16), verdana13);
  VrBitmapImage2 = CreateImageButton("VrBitmapImage2", 8, 64, 0, specifyFile, true);

  VrIndicator1 = new TVrIndicator(this);
  VrIndicator1->setObjectName(QStringLiteral("VrIndicator1"));
  VrIndicator1->setGeometry(8, 171, 330, 9);
  TLedStyle style;
  style.OuterHighlight = colours::Gray;
  style.InnerHighlight = colours::Silver;
  style.InnerShadow = colours::Silver;
  style.LitTop = colours::Yellow;
  style.LitBottom = colours::Olive;
  style.UnlitTop = colours::SkyBlue;
  style.UnlitBottom = colours::Blue;
  VrIndicator1->SetLedStyle1(style);
  VrIndicator1->hide();

  VrBitmapImage3 = CreateImageButton("VrBitmapImage3", 8, 120, 2, QStringLiteral("Convert"), true);
  VrBitmapImage4 =
      CreateImageButton("VrBitmapImage4", 233, 120, 4, QStringLiteral("Настройки"), false);
  VrBitmapImage5 = CreateImageButton("VrBitmapImage5", 291, 120, 6, QStringLiteral("About"), true);
  VrBitmapImage6 = CreateImageButton("VrBitmapImage6", 244, 120, 8, QStringLiteral("Exit"), false);

  Edit1 = CreateEdit(this, "Edit1", QRect(64, 32, 273, 19));
  Edit2 = CreateEdit(this, "Edit2", QRect(64, 88, 273, 19));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(64, 120, 222, 45);
  Memo1->setFont(FontOf("Verdana", 9));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setTabChangesFocus(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // A flat memo keeps its text close to the border.
  Memo1->document()->setDocumentMargin(2);
  Memo1->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background-color: rgb(202, 223, 247); border: 1px solid black; }"));
  Memo1->setAttribute(Qt::WA_NoMousePropagation);
  Memo1->viewport()->setAttribute(Qt::WA_NoMousePropagation);

  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Memo1);

  OpenDialog1 = new TFileDialog(
      QFileDialog::AcceptOpen,
      {QStringLiteral("TGM-3M files (*.dat)"), QStringLiteral("TGM-3M layout 31 files (*.dat)")},
      this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 =
      new TFileDialog(QFileDialog::AcceptSave, {QStringLiteral("ODV Spreadsheet (*.txt)")}, this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  Player1 = new TAudioPlayer(this);
  Player1->setObjectName(QStringLiteral("Player1"));
  Player1->SetWave(ResourceBytes(QStringLiteral(":/sounds/attention.wav")));
  Player2 = new TAudioPlayer(this);
  Player2->setObjectName(QStringLiteral("Player2"));
  Player2->SetWave(ResourceBytes(QStringLiteral(":/sounds/success.wav")));
}

TVrBitmapImage* TForm1::CreateImageButton(const char* name, int left, int top, int picture,
                                          const QString& hint, bool shown) {
  auto* button = new TVrBitmapImage(this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(left, top);
  button->SetBitmapList(VrBitmapList1);
  button->SetBitmapIndex(picture);
  button->SetHint(hint);
  button->setVisible(shown);
  return button;
}

std::array<TVrBitmapImage*, 6> TForm1::ImageButtons() const {
  return {VrBitmapImage1, VrBitmapImage2, VrBitmapImage3,
          VrBitmapImage4, VrBitmapImage5, VrBitmapImage6};
}

void TForm1::ConnectImageButtons() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    TVrBitmapImage* button = buttons[i];
    const int hover = NormalPictures[i] + 1;
    connect(button, &TVrBitmapImage::MouseMove, this,
            [button, hover] { button->SetBitmapIndex(hover); });
  }
  const auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(VrBitmapImage1, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage1Click));
  connect(VrBitmapImage2, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage2Click));
  connect(VrBitmapImage3, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage3Click));
  connect(VrBitmapImage5, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage5Click));
  connect(VrBitmapImage6, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage6Click));
}

void TForm1::FormCreate() {
  Memo1->setPlainText(
      QStringLiteral("Log: Started ") +
      QString::fromStdString(LogDateTimeText(Environment.Clock(), UserFormats.Formats)));
}

void TForm1::FormMouseMove() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    buttons[i]->SetBitmapIndex(NormalPictures[i]);
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  // Controls keep their moves to themselves, so what reaches the window is over a free area.
  FormMouseMove();
  QWidget::mouseMoveEvent(event);
}

void TForm1::CentreOnDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame's size is known only once the window exists on the screen.
  if (!Shown) CentreOnDesktop();
  Shown = true;
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) UserFormats = Environment.ReadUserFormats();
  QWidget::changeEvent(event);
}

void TForm1::VrBitmapImage1Click() {
  if (OpenDialog1->Execute()) Edit1->setText(OpenDialog1->FileName());
}

void TForm1::VrBitmapImage2Click() {
  if (SaveDialog1->Execute()) Edit2->setText(SaveDialog1->FileName());
}

void TForm1::VrBitmapImage3Click() {
  TConversionRun run(RunSettings());
  run.Run(QFile::encodeName(Edit1->text()).toStdString(),
          QFile::encodeName(Edit2->text()).toStdString(), OpenDialog1->FilterIndex(), *this);
}

void TForm1::VrBitmapImage5Click() {
  ShowMessageDialog(this, AboutText, TMessageKind::Information, TMessageButtons::Ok);
}

void TForm1::VrBitmapImage6Click() {
  close();
}

TRunSettings TForm1::RunSettings() const {
  TRunSettings settings;
  settings.DecimalSeparator = UserFormats.DecimalSeparator;
  settings.Formats = UserFormats.Formats;
  settings.Clock = Environment.Clock;
  return settings;
}

TMessageAnswer TForm1::ShowMessageBox(std::string_view text, TMessageKind kind,
                                      TMessageButtons buttons) {
  return ShowMessageDialog(this, text, kind, buttons);
}

// A cue that cannot sound (no output device, a refused format) is skipped: the outcome is still
// reported by its box, which matters more than the sound announcing it.
void TForm1::PlayAttentionCue() {
  Player1->Play();
}

void TForm1::PlaySuccessCue() {
  Player2->Play();
}

void TForm1::AppendLogLine(std::string_view line) {
  Memo1->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TForm1::SetProgressMaxValue(std::int64_t maxValue) {
  VrIndicator1->SetMaxValue(maxValue);
}

void TForm1::SetProgressVisible(bool visible) {
  VrIndicator1->setVisible(visible);
  // The run holds the event loop, so a shown indicator would otherwise wait for its first step.
  if (visible) VrIndicator1->repaint();
}

void TForm1::StepProgress() {
  VrIndicator1->StepIt();
}

void TForm1::SetProgressPosition(std::int64_t position) {
  VrIndicator1->SetPosition(position);
}

}  // namespace sondrix
