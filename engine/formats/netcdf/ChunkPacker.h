#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/CodePaths.h"
#include "formats/netcdf/ChunkCoder.h"

namespace sondrix {

// Whole HDF5 chunks made ready for a direct chunk write: shuffled (HDF5's shuffle filter) and
// then deflated into the zlib format that HDF5's deflate filter reads, on a pool of threads or on
// threads that lend a hand (HelpOnce). The chunks are handed back to the writer in the order they
// were put, on the putting thread.
class TChunkPacker {
 public:
  struct TChunk {
    // The buffers keep their size, the bytes in use counted apart: made whole once, they are
    // never reallocated.
    TByteBuffer Raw;  // the chunk as HDF5 lays it out, whole: RawSize bytes
    std::size_t RawSize = 0;
    TByteBuffer Packed;  // what goes into the file: PackedSize bytes
    std::size_t PackedSize = 0;
    TByteBuffer Shuffled;
    TByteBuffer Scratch;
    std::size_t ElementSize = 1;
    bool Shuffle = true;
    // Where it goes, for the writer.
    std::int64_t Dataset = -1;
    std::uint64_t Offset[2] = {0, 0};
  };
  using TWrite = std::function<void(const TChunk&)>;

  // `threads`: 0 packs on the putting thread, at once. The pool starts with the first Put, unless
  // PackOnCallers came first. `level`: libdeflate's level. `maxChunkBytes`: the largest chunk to
  // come, which every chunk has room for from the start, so that memory stays what it is after
  // the first chunks whatever the number of chunks. `paths`: the shuffle's and the coder's twins.
  TChunkPacker(unsigned threads, int level, std::size_t maxChunkBytes, TWrite write,
               TChunkCoder coder = DefaultChunkCoder, TCodePaths paths = TCodePaths::Vector);
  TChunkPacker(const TChunkPacker&) = delete;
  TChunkPacker& operator=(const TChunkPacker&) = delete;
  // Drops what is not written yet.
  ~TChunkPacker();

  // A chunk to fill and Put; its buffers are reused.
  std::unique_ptr<TChunk> Take();
  // Packs it; writes the oldest packed chunks while too many are under way.
  void Put(std::unique_ptr<TChunk> chunk);
  // Writes every chunk put so far. A failure of a pack or of the writer is raised here or in Put.
  void Flush();

  // Threads of the pool, started at the first Put; none when the putting thread or HelpOnce's
  // callers pack the chunks.
  unsigned PoolThreads() const { return PlannedThreads; }

  // No pool: the chunks put wait for HelpOnce's callers, or for the putting thread once too many
  // are under way, which packs them rather than wait. For callers whose threads keep every
  // processor busy: the packing fills their waits, where a pool's threads took turns with them.
  // Before the first Put; with no pool planned (`threads` 0), chunks still go out at once.
  void PackOnCallers();
  // Packs the next chunk that waits, on the calling thread (any); false when none waits.
  bool HelpOnce();

 private:
  // What packing a chunk takes besides it: libdeflate's compressor and the Huffman coder's
  // tables, kept from one chunk to the next.
  struct TCompressor;
  // Shuffles and deflates.
  static void Pack(TChunk& chunk, TCompressor& compressor, TChunkCoder coder, TCodePaths paths);
  struct TSlot {
    std::unique_ptr<TChunk> Chunk;
    bool Done = false;
    std::exception_ptr Failure;
  };
  void Serve();
  void StartPool();
  std::unique_ptr<TCompressor> TakeCompressor(std::unique_lock<std::mutex>& lock);
  void WriteOldest(std::unique_lock<std::mutex>& lock);
  // Packs UnderWay[NextToPack] here, unlocked meanwhile.
  void PackNext(std::unique_lock<std::mutex>& lock);

  TWrite Write;
  int Level;
  TChunkCoder Coder;
  TCodePaths Paths;
  std::size_t PackedRoom = 0;  // of every chunk's Packed and Scratch: the coder's bound
  std::size_t MaxUnderWay;
  std::size_t MaxChunkBytes;
  std::mutex Mutex;
  std::condition_variable Work;  // a chunk to pack, or the end
  std::condition_variable Packed;
  std::deque<std::shared_ptr<TSlot>> UnderWay;  // oldest first
  std::size_t NextToPack = 0;                   // index into UnderWay
  std::vector<std::unique_ptr<TChunk>> Spare;
  bool Quitting = false;
  // Not in use: each packing thread takes one meanwhile.
  std::vector<std::unique_ptr<TCompressor>> Compressors;
  unsigned PlannedThreads;  // of the pool, the threads started once it is
  bool OnCallers = false;   // chunks held for HelpOnce and the putting thread
  std::vector<std::thread> Threads;
};

}  // namespace sondrix
