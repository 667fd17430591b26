#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "AudioPlayer.h"
#include "ConversionHost.h"
#include "ConversionRun.h"
#include "FileDialog.h"
#include "UserFormats.h"
#include "VrBitmapImage.h"
#include "VrBitmapList.h"
#include "VrGradient.h"
#include "VrIndicator.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace sondrix {

// Where the window takes the user's formats and the time from; tests hand in fixed ones.
struct TFormEnvironment {
  std::function<TUserFormats()> ReadUserFormats = SystemUserFormats;
  TClock Clock = SystemLocalTime;
};

inline constexpr std::string_view AboutText =
    "Oceanographic data converter\r\nfrom TGM-3M format\r\nto ODV spreadsheet.\r\n\r\nMailto: "
    "support@sondrix.example";

// The program's one window: the two paths with their pickers, Convert, About, the log pane and
// the progress LEDs. It hosts every conversion run.
class TForm1 : public QWidget, public TConversionHost {
  Q_OBJECT

 public:
  explicit TForm1(TFormEnvironment environment = {}, QWidget* parent = nullptr);

  // What a conversion run asks of the window.
  TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind,
                                TMessageButtons buttons) override;
  void PlayAttentionCue() override;
  void PlaySuccessCue() override;
  void AppendLogLine(std::string_view line) override;
  void SetProgressMaxValue(std::int64_t maxValue) override;
  void SetProgressVisible(bool visible) override;
  void StepProgress() override;
  void SetProgressPosition(std::int64_t position) override;

  // The settings a conversion started now would get.
  TRunSettings RunSettings() const;

  void FormCreate();
  void FormMouseMove();
  void VrBitmapImage1Click();
  void VrBitmapImage2Click();
  void VrBitmapImage3Click();
  void VrBitmapImage5Click();
  void VrBitmapImage6Click();

  // The components, by the names the window's parts are known by.
  TVrBitmapList* VrBitmapList1;
  TVrGradient* VrGradient1;
  TVrBitmapImage* VrBitmapImage1;
  QLabel* Label1;
  QLabel* Label2;
  TVrBitmapImage* VrBitmapImage2;
  TVrIndicator* VrIndicator1;
  TVrBitmapImage* VrBitmapImage3;
  TVrBitmapImage* VrBitmapImage4;
  TVrBitmapImage* VrBitmapImage5;
  TVrBitmapImage* VrBitmapImage6;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QPlainTextEdit* Memo1;
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;
  TAudioPlayer* Player1;
  TAudioPlayer* Player2;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  TVrBitmapImage* CreateImageButton(const char* name, int left, int top, int picture,
                                    const QString& hint, bool shown);
  void ConnectImageButtons();
  std::array<TVrBitmapImage*, 6> ImageButtons() const;
  void CentreOnDesktop();

  TFormEnvironment Environment;
  TUserFormats UserFormats;
  bool Shown = false;
};

}  // namespace sondrix
