#include "source/LineCount.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "run/WorkerThread.h"

namespace sondrix {

std::optional<std::int64_t> CountLinesInBlocks(std::uint64_t start, std::size_t blockSize,
                                               const TCountBlock& countBlock,
                                               TWorkerThread* shared) {
  blockSize = std::max<std::size_t>(blockSize, 1);
  // The first block at which the source ends, once a thread has found it: no thread reads past.
  std::atomic<std::uint64_t> endBlock{std::numeric_limits<std::uint64_t>::max()};
  const auto countBlocks = [&](int reader, std::vector<TBlockCount>& counts) {
    for (auto block = static_cast<std::uint64_t>(reader);
         block < endBlock.load(std::memory_order_relaxed); block += 2) {
      counts.push_back(
          countBlock(reader, start + block * blockSize, start + (block + 1) * blockSize));
      if (counts.back().SourceEnds) {
        std::uint64_t known = endBlock.load(std::memory_order_relaxed);
        while (block < known && !endBlock.compare_exchange_weak(known, block)) {
        }
        return;
      }
    }
  };
  std::vector<TBlockCount> odd;
  std::exception_ptr otherFailure;
  std::vector<TBlockCount> even;
  {
    const auto job = [&] {
      try {
        countBlocks(1, odd);
      } catch (...) {
        otherFailure = std::current_exception();
      }
    };
    std::optional<TWorkerThread> own;
    if (shared != nullptr) {
      shared->SetJob(job);
    } else {
      own.emplace(job);
      if (!own->Started()) return std::nullopt;
    }
    TWorkerThread& helper = shared != nullptr ? *shared : *own;
    helper.Run();
    // The second thread is waited for even when this one fails: the readers may share a descriptor.
    try {
      countBlocks(0, even);
    } catch (...) {
      endBlock.store(0, std::memory_order_relaxed);
      helper.Wait();
      throw;
    }
    helper.Wait();
  }
  // In the order of the blocks, to the first one at which the source ends.
  TLineTally tally;
  for (std::uint64_t block = 0;; ++block) {
    const std::vector<TBlockCount>& counts = block % 2 == 0 ? even : odd;
    const auto at = static_cast<std::size_t>(block / 2);
    if (at >= counts.size()) {
      // The other thread stopped there: its read failed.
      if (otherFailure) std::rethrow_exception(otherFailure);
      break;
    }
    tally.Add(counts[at]);
    if (counts[at].SourceEnds) break;
  }
  return tally.Lines();
}

}  // namespace sondrix
