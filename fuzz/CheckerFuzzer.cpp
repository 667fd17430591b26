// The check of a source against its conversion, over arbitrary bytes, in memory, for both layouts
// and both usual decimal separators: the check's first problem is the line at which the
// conversion stops, it finds no problem exactly when the conversion succeeds, an unrecognised
// first line is its one problem, and its counts agree with what the conversion read and wrote.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "ProblemMessage.h"
#include "ReferenceLines.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/SourceChecker.h"

namespace sondrix::fuzz {
namespace {

// Counts the rows; everything else a run asks of its host is answered and forgotten. The
// benchmarks have the same host, but the fuzz build, instrumented and built by clang alone, links
// none of their code.
class TCountingHost final : public TConversionHost {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void SetProgressMaxValue(std::int64_t) override {}
  void SetProgressVisible(bool) override {}
  void StepProgress() override { ++Rows; }
  void SetProgressPosition(std::int64_t) override {}

  std::int64_t Rows = 0;
};

void CheckOne(const std::string& source, std::optional<int> layoutIndex,
              const std::string& separator) {
  const auto lineCount = static_cast<std::int64_t>(ReferenceLines(source).size());

  TMemoryFileSystem files;
  files.Files["st.dat"] = source;
  files.ReadChunk = source.size() % 3 == 0 ? 0 : 1 + source.size() % 23;

  std::vector<TSourceProblem> problems;
  std::vector<TSourceProblem> notices;
  // Both in line order, as reported.
  std::vector<TSourceProblem> reported;
  TCheckSummary summary;
  try {
    summary = TSourceChecker(separator, &files)
                  .Check("st.dat", layoutIndex, [&](const TSourceProblem& problem) {
                    (problem.Severity == TSeverity::Notice ? notices : problems).push_back(problem);
                    reported.push_back(problem);
                  });
  } catch (const std::exception& failure) {
    Check(false, "a check of a readable source reports its problems", failure.what());
  }
  Check(files.OpenCount() == 0, "the check leaves no descriptor open");
  Check(files.Files.size() == 1, "the check writes nothing");
  Check(summary.Problems == static_cast<std::int64_t>(problems.size()), "every problem counted");
  Check(summary.Notices == static_cast<std::int64_t>(notices.size()), "every notice counted");
  for (const TSourceProblem& notice : notices) {
    Check(notice.Kind == TProblemKind::BlanksReadAsZeros && notice.StartColumn > 0,
          "a notice names the field read with blanks as zeros", ProblemMessage(notice));
  }
  Check(summary.Lines == lineCount, "the summary counts the source's lines",
        std::to_string(summary.Lines) + " of " + std::to_string(lineCount));

  std::int64_t lastLine = 0;
  for (const TSourceProblem& problem : reported) {
    Check(problem.Line >= lastLine, "problems come in line order");
    Check(problem.Line >= 1 && problem.Line <= lineCount + 1,
          "a problem's line exists or follows the last");
    lastLine = problem.Line;
    const std::string message = ProblemMessage(problem);
    for (const char c : message) {
      Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a message is one printable line",
            Printable(message));
    }
  }

  TCountingHost host;
  TRunSettings settings;
  settings.DecimalSeparator = separator;
  const TRunOutcome outcome =
      TConversionRun(settings, &files).Run("st.dat", "st.txt", summary.LayoutIndex, host);
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      Check(problems.empty(), "a source that converts has no problem",
            ProblemMessage(problems.empty() ? TSourceProblem{} : problems.front()));
      Check(summary.DataRecords == host.Rows, "a clean source's data records are the rows");
      break;
    case TRunOutcomeKind::UnknownFormat:
      Check(summary.UnknownFormat && problems.size() == 1 && problems.front().Line == 1 &&
                problems.front().Kind == TProblemKind::UnknownFormat,
            "an unrecognised first line is the one problem");
      break;
    case TRunOutcomeKind::WrongFormat:
      Check(!summary.UnknownFormat && !problems.empty(), "a source that fails has problems");
      Check(problems.front().Line == outcome.Line, "the first problem is where conversion stops",
            std::to_string(problems.front().Line) + " against " + std::to_string(outcome.Line));
      Check(summary.DataRecords >= host.Rows, "the rows before the stop passed the check");
      break;
    default:
      Check(false, "files in memory neither fail nor exist, and nothing stops the run");
  }
}

}  // namespace
}  // namespace sondrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  // Degrees and minutes parse differently under the two separators; the layout is detected, and
  // also forced, so a first line of the other layout is met too.
  for (const char* separator : {".", ","}) {
    sondrix::fuzz::CheckOne(source, std::nullopt, separator);
  }
  sondrix::fuzz::CheckOne(source, size % 2 == 0 ? 1 : 2, ".");
  return 0;
}
