#include "BatchSummary.h"

#include <array>
#include <cstdio>
#include <utility>

#include "CommandLine.h"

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
  std::string text = std::to_string(tally.Files) + (tally.Files == 1 ? " file: " : " files: ") +
                     std::to_string(tally.Converted) + " converted";
  const std::pair<std::uint64_t, const char*> kinds[] = {
      {tally.WrongFormat, " wrong format"},
      {tally.UnknownFormat, " unknown format"},
      {tally.IoFailures, tally.IoFailures == 1 ? " I/O failure" : " I/O failures"},
      {tally.NotConfirmed, " not overwritten"},
      {tally.InternalErrors, tally.InternalErrors == 1 ? " internal error" : " internal errors"},
      {tally.Interrupted, " interrupted"},
      {tally.NotStarted, " not started"},
  };
  for (const auto& [count, name] : kinds) {
    if (count != 0) text += ", " + std::to_string(count) + name;
  }
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.2f", tally.Seconds);
  return text + "; " + Megabytes(tally.Bytes) + " MB in " + seconds.data() + " s (" +
         std::to_string(tally.Jobs) + (tally.Jobs == 1 ? " job)" : " jobs)");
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
  return std::to_string(filesDone) + "/" + std::to_string(files) + " files, " +
         Megabytes(bytesDone) + "/" + Megabytes(bytes) + " MB";
}

}  // namespace sondrix::cli
