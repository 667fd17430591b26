#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace sondrix {

class TWorkerThread;

// The count pass's arithmetic and its split over two threads, apart from how a block is read.

// The line ends of one block of a source.
struct TBlockCount {
  std::int64_t LineFeeds = 0;
  bool SourceEnds = false;      // at a Ctrl-Z or the file's end before the block's end
  bool HasBytes = false;        // the block holds a byte of the source
  bool EndsInLineFeed = false;  // its last byte is an LF
};

// The lines of blocks that follow one another, added in their order.
class TLineTally {
 public:
  void Add(const TBlockCount& count) {
    LineFeeds += count.LineFeeds;
    if (count.HasBytes) LineBegun = !count.EndsInLineFeed;
  }
  // A line has begun when bytes follow the last LF: it counts once its end is reached.
  std::int64_t Lines() const { return LineFeeds + (LineBegun ? 1 : 0); }

 private:
  std::int64_t LineFeeds = 0;
  bool LineBegun = false;
};

// Counts the block [from, to) of the source with reader `reader` (0 or 1), one per thread.
using TCountBlock = std::function<TBlockCount(int reader, std::uint64_t from, std::uint64_t to)>;

// The lines from `start` to the source's end in blocks of `blockSize` bytes: reader 0 counts the
// even blocks on this thread while reader 1 counts the odd ones on a second thread, neither past
// the block where the source ends. A failure on either thread is raised here once both stopped.
// Empty when the system refused the second thread; nothing was counted then. `shared`: the second
// thread, idle, instead of one started for this count.
std::optional<std::int64_t> CountLinesInBlocks(std::uint64_t start, std::size_t blockSize,
                                               const TCountBlock& countBlock,
                                               TWorkerThread* shared = nullptr);

}  // namespace sondrix
