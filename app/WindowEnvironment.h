#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "DateTimeText.h"
#include "MessageDialog.h"
#include "MessageKind.h"
#include "UserFormats.h"
#include "UserLocale.h"

class QUrl;

namespace sondrix {

// Opens a local file or folder with the desktop's program for it.
bool OpenWithDesktop(const QUrl& url);

// Shows a modal message box over the window and returns the answer.
using TShowMessageBox = std::function<TMessageAnswer(QWidget* parent, std::string_view utf8Text,
                                                     TMessageKind kind, TMessageButtons buttons)>;

// Where the window takes the user's formats, the time and its message boxes from; tests hand in
// fixed ones.
struct TWindowEnvironment {
  std::function<TUserFormats()> ReadUserFormats = SystemUserFormats;
  TMomentClock Clock = CurrentMomentText;
  TShowMessageBox ShowMessageBox = ShowMessageDialog;
  // Hands a file or folder to the desktop (QDesktopServices); tests see the URL instead.
  std::function<bool(const QUrl&)> OpenUrl = OpenWithDesktop;
  // Called on a run's own thread after each step of its walk, with the file (counted from 0 in
  // a batch) and its position; none by default. Tests hold a run there to act while it walks.
  std::function<void(std::size_t file, std::int64_t position)> WhileRunSteps{};
};

}  // namespace sondrix
