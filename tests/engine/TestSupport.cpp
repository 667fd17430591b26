#include "TestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace sondrix::test {

namespace {

const char* KindName(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning:
      return "warning";
    case TMessageKind::Error:
      return "error";
    case TMessageKind::Information:
      return "information";
    case TMessageKind::Confirmation:
      return "confirmation";
  }
  return "?";
}

}  // namespace

bool TRecordingHost::ConfirmOverwrite(const std::string&) {
  PlayCue(OverwriteQuestion.Cue);
  Calls.push_back(std::string("box ") + KindName(OverwriteQuestion.Kind) +
                  " yesno: " + std::string(OverwriteQuestion.Text));
  if (Answers.empty()) return true;
  const TMessageAnswer answer = Answers.front();
  Answers.pop_front();
  return answer == TMessageAnswer::Yes;
}

void TRecordingHost::HideProgress() {
  SetProgressPosition(0);
  SetProgressVisible(false);
}
void TRecordingHost::PlayCue(TCue cue) {
  if (cue == TCue::Attention) Calls.emplace_back("cue attention");
  if (cue == TCue::Success) Calls.emplace_back("cue success");
}
void TRecordingHost::AppendLogLine(std::string_view line) {
  Calls.push_back("log: " + std::string(line));
}
void TRecordingHost::ShowBox(std::string_view text, TMessageKind kind) {
  Calls.push_back(std::string("box ") + KindName(kind) + " ok: " + std::string(text));
}
void TRecordingHost::SetProgressMaxValue(std::int64_t maxValue) {
  Calls.push_back("max " + std::to_string(maxValue));
  MaxValue = maxValue;
  Position = std::min(Position, MaxValue);
}
void TRecordingHost::SetProgressVisible(bool visible) {
  Calls.push_back(visible ? "visible 1" : "visible 0");
  Visible = visible;
}
void TRecordingHost::StepProgress() {
  // Steps are many; one line for a run of them keeps the sequences readable.
  if (Calls.empty() || Calls.back().rfind("step", 0) != 0) {
    Calls.emplace_back("step");
  }
  ++Steps;
  Position = std::min(Position + 10, MaxValue);
}
void TRecordingHost::SetProgressPosition(std::int64_t position) {
  Calls.push_back("position " + std::to_string(position));
  Position = std::clamp<std::int64_t>(position, 0, MaxValue);
}

#ifdef _WIN32
// No mkdtemp: a random name, made with create_directory, which tells a name already taken.
TTempDir::TTempDir() {
  std::random_device random;
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = parent / ("sondrix-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path)) {
      RootPath = path;
      return;
    }
  }
  throw std::runtime_error("no free name for a temporary folder");
}
#else
TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sondrix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  RootPath = pattern;
}
#endif

TTempDir::~TTempDir() {
  std::error_code ignored;
  // Tests may leave read-only entries; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(RootPath, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(RootPath, ignored);
}

std::string TTempDir::Path(std::string_view name) const {
  return (RootPath / name).string();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool MakesSymlinks() {
  const TTempDir dir;
  std::error_code error;
  std::filesystem::create_symlink(dir.Path("target"), dir.Path("link"), error);
  return !error;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TMomentText FixedMoment() {
  return {"12.05.2004", "14:03:27", false};
}

TRunOutcome RunPresented(TConversionRun& run, const std::string& sourcePath,
                         const std::string& targetPath, int layoutIndex, TRecordingHost& host,
                         const TMomentClock& clock) {
  TRunOutcome outcome = run.Run(sourcePath, targetPath, layoutIndex, host);
  PresentRunReport(RunReportOf(outcome), clock, host);
  return outcome;
}

std::string Row(const std::vector<std::string>& cells) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += '\t';
    row += cells[i];
  }
  return row + "\r\n";
}

}  // namespace sondrix::test
