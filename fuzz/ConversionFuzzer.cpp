// A whole conversion run of one layout over arbitrary source bytes, in memory. Whatever the
// bytes, the run ends in exactly one of its three reports, at a line that exists, with a target
// whose shape follows from the outcome, every descriptor closed and the source untouched.
// Built once per layout: SONDRIX_FUZZ_LAYOUT is 1 (layout 511) or 2 (layout 31).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "ReferenceLines.h"
#include "RunReport.h"
#include "formats/odv/OdvSheetOutput.h"
#include "formats/odv/OdvSheetWriter.h"
#include "numbers/FieldSpec.h"
#include "run/StationWalk.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/Threads.h"

namespace sondrix::fuzz {
namespace {

constexpr int LayoutIndex = SONDRIX_FUZZ_LAYOUT;
constexpr bool Is511 = LayoutIndex == Layout511Index;
const TLayoutDescription& Layout = LayoutDescription(LayoutIndex);
const std::string Header = SheetHeader(Layout);
const TLayoutReportTexts& Texts = LayoutReportTexts(LayoutIndex);
constexpr std::size_t RowTabs = Is511 ? 41 : 13;

// Keeps what the invariants need, and checks on the way what the run may ask of a host and what
// the report table makes of the outcome.
class TCheckingHost final : public TConversionHost, public TReportPresenter {
 public:
  bool ConfirmOverwrite(const std::string&) override {
    Check(false, "no question: the target does not exist");
    return false;
  }
  void HideProgress() override {
    Position = 0;
    Visible = false;
  }
  void PlayCue(TCue) override {}
  void ShowBox(std::string_view text, TMessageKind kind) override {
    ++Boxes;
    BoxText = text;
    BoxKind = kind;
  }
  void AppendLogLine(std::string_view line) override {
    Check(Is511, "only layout 511 writes log lines");
    Check(line.find_first_of("\r\n") == std::string_view::npos, "a log line is one line");
    ++LogLines;
  }
  void SetProgressMaxValue(std::int64_t maxValue) override {
    ++MaxCalls;
    MaxValue = maxValue;
  }
  void SetProgressVisible(bool visible) override { Visible = visible; }
  void StepProgress() override {
    Check(Visible, "progress steps only while the indicator is shown");
    ++Steps;
    Position = std::min(Position + 10, MaxValue);
  }
  void SetProgressPosition(std::int64_t position) override { Position = position; }

  int Boxes = 0;
  std::string BoxText;
  TMessageKind BoxKind = TMessageKind::Confirmation;
  int LogLines = 0;
  int MaxCalls = 0;
  std::int64_t MaxValue = -1;
  std::int64_t Position = 0;
  bool Visible = false;
  std::int64_t Steps = 0;
};

std::vector<std::string_view> SplitRows(std::string_view target) {
  std::vector<std::string_view> rows;
  while (!target.empty()) {
    const std::size_t end = target.find("\r\n");
    Check(end != std::string_view::npos, "the target ends with CR LF");
    rows.push_back(target.substr(0, end));
    target.remove_prefix(end + 2);
  }
  return rows;
}

bool FirstLineAccepted(const std::vector<std::string>& lines) {
  const std::string_view first = lines.empty() ? std::string_view() : lines.front();
  return Is511 ? ColumnText(first, 6, 3) == "511" : ColumnText(first, 1, 2) == "31";
}

// The box's own text, then what the run left at the target.
std::string WrongFormatText(std::int64_t line) {
  return std::string(Texts.WrongFormatBeforeLine) + std::to_string(line) +
         ".\rThe stations before line " + std::to_string(line) +
         " were kept in a complete file at st.txt.";
}

std::string UnknownFormatText() {
  std::string text(Texts.UnknownFormat);
  if (text.back() != '.') text += '.';
  return text + "\rNo file is left at st.txt.";
}

void CheckRows(std::string_view target, std::string_view source, std::int64_t steps) {
  const std::vector<std::string_view> rows = SplitRows(target);
  Check(!rows.empty() && rows.front() == Header, "the target starts with the header row");
  Check(static_cast<std::int64_t>(rows.size()) - 1 == steps, "one progress step per row");
  // TABs in the source land in the copied columns; without them every row has the header's
  // shape: the same cruise label throughout and "1" in every flag column.
  const std::string_view read = source.substr(0, source.find('\x1a'));
  const bool sourceHasTabs = read.find('\t') != std::string_view::npos;
  std::string_view cruise;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::string_view row = rows[r];
    const auto tabs = static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t'));
    Check(tabs >= RowTabs, "a row has at least the header's TABs");
    Check(row.find_first_of("\r\n\x1a") == std::string_view::npos,
          "a row holds no line end and no Ctrl-Z");
    if (sourceHasTabs) continue;
    Check(tabs == RowTabs, "a row of a source without TABs has the header's TABs",
          "row " + std::to_string(r) + ": " + Printable(row));
    const std::string_view label = row.substr(0, row.find('\t'));
    if (r == 1) cruise = label;
    Check(label == cruise, "every row carries the first line's cruise label");
    std::size_t column = 1;
    for (std::size_t at = 0; at <= row.size(); ++column) {
      const std::size_t end = std::min(row.find('\t', at), row.size());
      if (column >= 10 && column % 2 == 0) {
        Check(row.substr(at, end - at) == "1", "every flag column holds 1");
      }
      at = end + 1;
    }
  }
}

// The same run with the source cut into chunks of a few bytes, every other one converted on a
// second thread: the same outcome, line, rows and progress as the run above, whose source is far
// smaller than a chunk of a real run.
void CheckChunkedWalk(const std::string& source, std::size_t readChunk, const TRunOutcome& alone,
                      const std::string& aloneTarget, std::int64_t aloneSteps) {
  TMemoryFileSystem files;
  files.Files["st.dat"] = source;
  files.ReadChunk = readChunk;
  const std::size_t chunkSize = 1 + source.size() % 53;
  TRunSettings settings;
  settings.WalkPlan = TWalkPlan{.ChunkSize = chunkSize, .Processors = AvailableProcessors()};
  TCheckingHost host;
  const TRunOutcome chunked =
      TConversionRun(settings, &files).Run("st.dat", "st.txt", LayoutIndex, host);
  Check(chunked.Kind == alone.Kind && chunked.Line == alone.Line,
        "chunks on two threads end the run as one thread does");
  Check((files.Files.contains("st.txt") ? files.Files.at("st.txt") : std::string()) == aloneTarget,
        "chunks on two threads write the same target");
  Check(host.Steps == aloneSteps, "chunks on two threads step the progress as one thread does");
}

int ConvertOne(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = ReferenceLines(source);
  const auto lineCount = static_cast<std::int64_t>(lines.size());

  TMemoryFileSystem files;
  files.Files["st.dat"] = source;
  // Short reads of a size the input picks, so lines cross read boundaries anywhere.
  files.ReadChunk = size % 3 == 0 ? 0 : 1 + size % 29;

  TRunSettings settings;
  TCheckingHost host;
  TRunOutcome outcome;
  try {
    outcome = TConversionRun(settings, &files).Run("st.dat", "st.txt", LayoutIndex, host);
    PresentRunReport(
        RunReportOf(outcome),
        [] {
          return TMomentText{"12.05.2004", "14:03:27", false};
        },
        host);
  } catch (const std::exception& failure) {
    Check(false, "a run over readable, writable files reports its own outcome", failure.what());
  }

  Check(files.OpenCount() == 0, "no descriptor left open");
  Check(files.Files.at("st.dat") == source, "the source is only read");
  Check(host.Boxes == 1, "exactly one report");
  Check(host.MaxCalls == 1 && host.MaxValue == lineCount, "the progress maximum is the line count");
  Check(host.LogLines == (Is511 ? 1 : 0), "layout 511 logs each outcome once, layout 31 never");
  const bool hasTarget = files.Files.contains("st.txt");
  const std::string target = hasTarget ? files.Files.at("st.txt") : std::string();

  switch (outcome.Kind) {
    case TRunOutcomeKind::UnknownFormat:
      Check(host.BoxKind == TMessageKind::Warning, "unrecognised: a warning");
      Check(host.BoxText == UnknownFormatText(), "unrecognised text");
      Check(outcome.Left == TTargetLeft::Nothing, "an unrecognised source leaves nothing");
      Check(!FirstLineAccepted(lines), "only a foreign first line is unrecognised");
      Check(!hasTarget, "an unrecognised source leaves no target");
      Check(host.Steps == 0, "no progress for an unrecognised source");
      return 0;
    case TRunOutcomeKind::Converted:
      Check(host.BoxKind == TMessageKind::Information, "converted: an information box");
      Check(host.BoxText == Texts.Success, "success text");
      Check(outcome.Left == TTargetLeft::Whole, "a converted source leaves its whole target");
      Check(host.Steps <= lineCount, "a row for each data record, no more");
      break;
    case TRunOutcomeKind::WrongFormat: {
      const std::int64_t line = outcome.Line;
      Check(host.BoxKind == TMessageKind::Error, "wrong format: an error box");
      Check(host.BoxText == WrongFormatText(line), "wrong-format text ends with the number");
      Check(outcome.Left == TTargetLeft::Partial, "a wrong line leaves the stations before it");
      Check(line >= 1 && line <= lineCount + 1, "the failing line exists or follows the last",
            "line " + std::to_string(line) + " of " + std::to_string(lineCount));
      Check(host.Steps < line, "rows come only from lines before the failing one");
      break;
    }
    case TRunOutcomeKind::OutOfMemory:
    case TRunOutcomeKind::InternalError:
      Check(false, "only the source's own faults end a walk", outcome.FailureText);
      break;
    case TRunOutcomeKind::IoFailure:
    case TRunOutcomeKind::Stopped:
    case TRunOutcomeKind::Declined:
    case TRunOutcomeKind::PathsMissing:
      Check(false, "files in memory neither fail nor exist, and nothing stops the run");
  }
  Check(FirstLineAccepted(lines), "an accepted first line is walked");
  Check(host.Position == 0 && !host.Visible, "the report resets and hides the indicator");
  CheckRows(target, source, host.Steps);
  CheckChunkedWalk(source, files.ReadChunk, outcome, target, host.Steps);
  return 0;
}

}  // namespace
}  // namespace sondrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return sondrix::fuzz::ConvertOne(data, size);
}
