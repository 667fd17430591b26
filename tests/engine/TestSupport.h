#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DateTimeText.h"
#include "RunReport.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"

namespace sondrix::test {

// A host that records every call, in order, as one line of text each, and presents outcomes
// through the report table the way the window does:
//   "box <kind> <buttons>: <text>"   (kind: warning|error|information|confirmation,
//                                     buttons: ok|yesno)
//   "cue attention", "cue success", "log: <line>", "max <n>", "visible 1", "visible 0",
//   "step", "position <n>"
// The overwrite question is answered from Answers (Yes when it runs empty). It also keeps the
// indicator's state the way the window does, so progress arithmetic can be checked.
class TRecordingHost : public TConversionHost, public TReportPresenter {
 public:
  bool ConfirmOverwrite(const std::string& targetPath) override;
  void SetProgressMaxValue(std::int64_t maxValue) override;
  void SetProgressVisible(bool visible) override;
  void StepProgress() override;
  void SetProgressPosition(std::int64_t position) override;

  void HideProgress() override;
  void PlayCue(TCue cue) override;
  void AppendLogLine(std::string_view line) override;
  void ShowBox(std::string_view text, TMessageKind kind) override;

  std::vector<std::string> Calls;
  std::deque<TMessageAnswer> Answers;
  std::int64_t MaxValue = 100;
  std::int64_t Position = 0;
  bool Visible = false;
  std::int64_t Steps = 0;
};

// A host that asks the run to stop once it has seen a number of rows, as a window's close
// button or a terminal's Ctrl-C would.
class TStoppingHost final : public TRecordingHost {
 public:
  TStoppingHost(TConversionRun& run, std::int64_t stopAfter) : Run(run), StopAfter(stopAfter) {}
  void StepProgress() override {
    TRecordingHost::StepProgress();
    if (Steps == StopAfter) Run.RequestStop();
  }

 private:
  TConversionRun& Run;
  std::int64_t StopAfter;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string Path(std::string_view name) const;
  const std::filesystem::path& Root() const { return RootPath; }

 private:
  std::filesystem::path RootPath;
};

void WriteFile(const std::string& path, std::string_view bytes);
// Whether this system makes symbolic links for this user: Windows asks a privilege for them.
bool MakesSymlinks();
std::string ReadFile(const std::string& path);

// 12 May 2004, 14:03:27, written as 12.05.2004 and 14:03:27.
TMomentText FixedMoment();

// Runs the conversion with the host, then presents its outcome to the same host with the clock,
// as the window does after a press of Convert.
TRunOutcome RunPresented(TConversionRun& run, const std::string& sourcePath,
                         const std::string& targetPath, int layoutIndex, TRecordingHost& host,
                         const TMomentClock& clock = FixedMoment);

// Joins cells with TABs and ends the row with CR LF.
std::string Row(const std::vector<std::string>& cells);

}  // namespace sondrix::test
