#include "BatchSummary.h"

#include <array>
#include <cstdio>
#include <utility>

#include "CommandLine.h"
#include "Messages.h"

namespace sondrix::cli {

namespace {

std::string Megabytes(std::uint64_t bytes) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f", static_cast<double>(bytes) / 1e6);
  return text.data();
}

}  // namespace

void TBatchTally::Add(int status) {
  switch (status) {
    case exit_status::Converted:
      ++Converted;
      break;
    case exit_status::WrongFormat:
      ++WrongFormat;
      break;
    case exit_status::UnknownFormat:
      ++UnknownFormat;
      break;
    case exit_status::IoFailure:
      ++IoFailures;
      break;
    case exit_status::NotConfirmed:
      ++NotConfirmed;
      break;
    case exit_status::InternalError:
      ++InternalErrors;
      break;
    default:
      if (status >= exit_status::InterruptedBase) {
        ++Interrupted;
      } else {
        ++InternalErrors;  // a usage status from the run: an empty path, the program's fault
      }
      break;
  }
}

std::string SummaryText(const TBatchTally& tally) {
  std::string text = Tr(tally.Files == 1 ? "{1} file: {2} converted" : "{1} files: {2} converted",
                        {std::to_string(tally.Files), std::to_string(tally.Converted)});
  const std::pair<std::uint64_t, const char*> kinds[] = {
      {tally.WrongFormat, "{1} wrong format"},
      {tally.UnknownFormat, "{1} unknown format"},
      {tally.IoFailures, tally.IoFailures == 1 ? "{1} I/O failure" : "{1} I/O failures"},
      {tally.NotConfirmed, "{1} not overwritten"},
      {tally.InternalErrors,
       tally.InternalErrors == 1 ? "{1} internal error" : "{1} internal errors"},
      {tally.Interrupted, "{1} interrupted"},
      {tally.NotStarted, "{1} not started"},
  };
  for (const auto& [count, name] : kinds) {
    if (count != 0) text += ", " + Tr(name, {std::to_string(count)});
  }
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.2f", tally.Seconds);
  return text + "; " +
         Tr(tally.Jobs == 1 ? "{1} MB in {2} s ({3} job)" : "{1} MB in {2} s ({3} jobs)",
            {Megabytes(tally.Bytes), seconds.data(), std::to_string(tally.Jobs)});
}

std::string SummaryJson(const TBatchTally& tally) {
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.3f", tally.Seconds);
  const auto member = [](const char* name, std::uint64_t value) {
    return "\"" + std::string(name) + "\":" + std::to_string(value) + ",";
  };
  return "{" + member("files", tally.Files) + member("converted", tally.Converted) +
         member("wrong_format", tally.WrongFormat) + member("unknown_format", tally.UnknownFormat) +
         member("io_failure", tally.IoFailures) + member("not_overwritten", tally.NotConfirmed) +
         member("internal_error", tally.InternalErrors) + member("interrupted", tally.Interrupted) +
         member("not_started", tally.NotStarted) + member("bytes", tally.Bytes) +
         "\"seconds\":" + seconds.data() + "," + member("jobs", tally.Jobs) +
         "\"exit_status\":" + std::to_string(tally.ExitStatus) + "}\n";
}

std::string BatchProgressText(std::uint64_t filesDone, std::uint64_t files, std::uint64_t bytesDone,
                              std::uint64_t bytes) {
  return Tr("{1}/{2} files, {3}/{4} MB", {std::to_string(filesDone), std::to_string(files),
                                          Megabytes(bytesDone), Megabytes(bytes)});
}

}  // namespace sondrix::cli
