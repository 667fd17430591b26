#pragma once

#include <cstdint>
#include <string>

namespace sondrix::cli {

// What became of a batch's files, by exit status, for its summary.
struct TBatchTally {
  std::uint64_t Files = 0;  // listed for the batch
  std::uint64_t Converted = 0;
  std::uint64_t WrongFormat = 0;
  std::uint64_t UnknownFormat = 0;
  std::uint64_t IoFailures = 0;  // also folders that could not be listed
  std::uint64_t NotConfirmed = 0;
  std::uint64_t InternalErrors = 0;
  std::uint64_t Interrupted = 0;  // begun, then stopped by the signal
  std::uint64_t NotStarted = 0;   // left untouched after a signal
  std::uint64_t Bytes = 0;        // of the sources begun
  double Seconds = 0;
  unsigned Jobs = 1;  // files converted at once
  int ExitStatus = 0;

  // Counts a file by its exit status.
  void Add(int status);
};

// "2000 files: 1995 converted, 2 wrong format, 3 unknown format; 87.0 MB in 1.21 s (2 jobs)";
// kinds that no file had are left out.
std::string SummaryText(const TBatchTally& tally);

// One JSON object on one line, every member present.
std::string SummaryJson(const TBatchTally& tally);

// "120/2000 files, 5.2/87.0 MB": the progress line of a batch.
std::string BatchProgressText(std::uint64_t filesDone, std::uint64_t files, std::uint64_t bytesDone,
                              std::uint64_t bytes);

}  // namespace sondrix::cli
