#include "formats/netcdf/ChunkPacker.h"

#include <libdeflate.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(SONDRIX_SCALAR_ONLY)
#include <immintrin.h>
#define SONDRIX_SHUFFLE_SSSE3 1
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if SONDRIX_OWN_DEFLATE
#include "formats/netcdf/HuffmanDeflate.h"
#endif
#include "sondrix/Threads.h"

namespace sondrix {

namespace {

#if defined(SONDRIX_SHUFFLE_SSSE3)
// The shuffle of `count` elements of 4 bytes, 16 at a time: in each vector the bytes grouped by
// their place in the element, then the groups of four vectors transposed. Returns the elements
// done; the rest are left to the caller. A tenth of a NetCDF run of layout 511 went to the
// byte-by-byte loop.
[[gnu::target("ssse3")]] std::size_t ShuffleFours(const std::byte* from, std::size_t count,
                                                  std::byte* out) {
  const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Loads only: a lambda would not take the function's target.
  const auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
  };
  const auto store = [](std::byte* to, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  };
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // Bytes 0, 1, 2, 3 of elements i..i+3, four of each; then of i+4..i+7, ...
    const __m128i a = _mm_shuffle_epi8(load(4 * i), group);
    const __m128i b = _mm_shuffle_epi8(load(4 * i + 16), group);
    const __m128i c = _mm_shuffle_epi8(load(4 * i + 32), group);
    const __m128i d = _mm_shuffle_epi8(load(4 * i + 48), group);
    const __m128i abLow = _mm_unpacklo_epi32(a, b);
    const __m128i abHigh = _mm_unpackhi_epi32(a, b);
    const __m128i cdLow = _mm_unpacklo_epi32(c, d);
    const __m128i cdHigh = _mm_unpackhi_epi32(c, d);
    store(out + i, _mm_unpacklo_epi64(abLow, cdLow));
    store(out + count + i, _mm_unpackhi_epi64(abLow, cdLow));
    store(out + 2 * count + i, _mm_unpacklo_epi64(abHigh, cdHigh));
    store(out + 3 * count + i, _mm_unpackhi_epi64(abHigh, cdHigh));
  }
  return i;
}
#endif

// HDF5's shuffle filter: byte k of every element together, for k = 0, 1, ...; a tail of fewer
// bytes than an element stays as it is. Elements of one byte are left alone.
void Shuffle(std::span<const std::byte> in, std::size_t elementSize, std::byte* out,
             TCodePaths paths) {
  const std::size_t count = in.size() / elementSize;
  const std::byte* const from = in.data();
  if (elementSize == 4) {
    std::size_t i = 0;
#if defined(SONDRIX_SHUFFLE_SSSE3)
    if (paths == TCodePaths::Vector && __builtin_cpu_supports("ssse3"))
      i = ShuffleFours(from, count, out);
#else
    static_cast<void>(paths);
#endif
    for (; i < count; ++i) {
      out[i] = from[4 * i];
      out[count + i] = from[4 * i + 1];
      out[2 * count + i] = from[4 * i + 2];
      out[3 * count + i] = from[4 * i + 3];
    }
  } else {
    for (std::size_t b = 0; b < elementSize; ++b) {
      std::byte* const lane = out + b * count;
      for (std::size_t i = 0; i < count; ++i)
        lane[i] = from[i * elementSize + b];
    }
  }
  const std::size_t done = count * elementSize;
  std::memcpy(out + done, from + done, in.size() - done);
}

struct TFreeDeflater {
  void operator()(libdeflate_compressor* deflater) const { libdeflate_free_compressor(deflater); }
};

}  // namespace

struct TChunkPacker::TCompressor {
  explicit TCompressor(int level) : Deflater(libdeflate_alloc_compressor(level)) {
    if (!Deflater) throw std::bad_alloc();
  }
  std::unique_ptr<libdeflate_compressor, TFreeDeflater> Deflater;
#if SONDRIX_OWN_DEFLATE
  THuffmanPairs Pairs;
#endif
};

void TChunkPacker::Pack(TChunk& chunk, TCompressor& compressor, TChunkCoder coder,
                        TCodePaths paths) {
  const auto room = [](TByteBuffer& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
  };
  std::span<const std::byte> input(chunk.Raw.data(), chunk.RawSize);
  if (chunk.Shuffle && chunk.ElementSize > 1) {
    Shuffle(input, chunk.ElementSize, room(chunk.Shuffled, input.size()), paths);
    input = {chunk.Shuffled.data(), input.size()};
  }
  libdeflate_compressor* const deflater = compressor.Deflater.get();
  // Into Scratch; its size.
  const auto deflate = [&] {
    const std::size_t bound = libdeflate_zlib_compress_bound(deflater, input.size());
    const std::size_t size = libdeflate_zlib_compress(deflater, input.data(), input.size(),
                                                      room(chunk.Scratch, bound), bound);
    // The bound always suffices.
    if (size == 0) throw std::bad_alloc();
    return size;
  };
  // Texts: repeated words, where matches pay; and every chunk where libdeflate alone is asked for.
  if (chunk.ElementSize == 1 || !HasOwnChunkCoder || coder == TChunkCoder::Libdeflate) {
    chunk.PackedSize = deflate();
    std::swap(chunk.Packed, chunk.Scratch);
    return;
  }
#if SONDRIX_OWN_DEFLATE
  // Shuffled numbers of decimal fields are low bytes of nearly random digits and high bytes of
  // a few values: literals under codes of each lane's own (HuffmanZlibCompress) take a third of
  // libdeflate's time there, and less room (see NETCDF.md).
  const std::size_t laneSize = chunk.Shuffle ? input.size() / chunk.ElementSize : input.size();
  chunk.PackedSize =
      HuffmanZlibCompress(input, laneSize, compressor.Pairs,
                          room(chunk.Packed, HuffmanZlibBound(input.size(), laneSize)), paths);
  // Long runs, as a column of blanks or a small file's last chunk of fill values makes, are
  // where matches pay: libdeflate's, if smaller. Such chunks take it little time. Codes spend a
  // bit a byte at the least, an eighth of the chunk and the blocks' headers: under a sixth is
  // where runs must be. No chunk of the benchmark's sources comes under it.
  if (chunk.PackedSize * 6 > input.size()) return;
  const std::size_t size = deflate();
  if (size < chunk.PackedSize) {
    std::swap(chunk.Packed, chunk.Scratch);
    chunk.PackedSize = size;
  }
#endif
}

// Chunks under way: enough that no thread of the pool waits for work while the writer puts a
// block's chunks, few enough that their buffers stay a few MiB.
TChunkPacker::TChunkPacker(unsigned threads, int level, std::size_t maxChunkBytes, TWrite write,
                           TChunkCoder coder, TCodePaths paths)
    : Write(std::move(write)),
      Level(level),
      Coder(HasOwnChunkCoder ? coder : TChunkCoder::Libdeflate),
      Paths(paths),
      MaxUnderWay(2 * std::size_t{threads} + 6),
      MaxChunkBytes(maxChunkBytes),
      PlannedThreads(threads) {
  // The first compressor, kept for the first packing thread: libdeflate's bound is its own.
  Compressors.push_back(std::make_unique<TCompressor>(Level));
  PackedRoom = libdeflate_zlib_compress_bound(Compressors.back()->Deflater.get(), maxChunkBytes);
#if SONDRIX_OWN_DEFLATE
  // Lanes of at least an eighth of a chunk.
  if (Coder == TChunkCoder::Own) {
    PackedRoom = std::max(
        PackedRoom, HuffmanZlibBound(maxChunkBytes, std::max<std::size_t>(maxChunkBytes / 8, 1)));
  }
#endif
}

TChunkPacker::~TChunkPacker() {
  {
    const std::lock_guard lock(Mutex);
    Quitting = true;
  }
  Work.notify_all();
  for (std::thread& thread : Threads)
    thread.join();
}

void TChunkPacker::PackOnCallers() {
  const std::lock_guard lock(Mutex);
  // With no pool planned (one processor), chunks go out at once, as before.
  if (Threads.empty() && PlannedThreads > 0) {
    PlannedThreads = 0;
    OnCallers = true;
  }
}

void TChunkPacker::StartPool() {
  try {
    // Room first: a thread started and then not kept would end the process.
    Threads.reserve(PlannedThreads);
    for (unsigned i = 0; i < PlannedThreads; ++i)
      Threads.push_back(StartThreadWithoutSignals([this] { Serve(); }));
  } catch (const std::exception&) {  // no thread, or no memory for one
    // As many as the system gave; with none, the putting thread packs what is under way.
  }
  PlannedThreads = static_cast<unsigned>(Threads.size());
  if (Threads.empty()) OnCallers = true;
}

std::unique_ptr<TChunkPacker::TChunk> TChunkPacker::Take() {
  {
    const std::lock_guard lock(Mutex);
    if (!Spare.empty()) {
      std::unique_ptr<TChunk> chunk = std::move(Spare.back());
      Spare.pop_back();
      return chunk;
    }
  }
  auto chunk = std::make_unique<TChunk>();
  chunk->Raw.resize(MaxChunkBytes);
  chunk->Shuffled.resize(MaxChunkBytes);
  chunk->Packed.resize(PackedRoom);
  chunk->Scratch.resize(PackedRoom);
  return chunk;
}

void TChunkPacker::Put(std::unique_ptr<TChunk> chunk) {
  std::unique_lock lock(Mutex);
  if (Threads.empty() && !OnCallers && PlannedThreads > 0) StartPool();
  if (!OnCallers && Threads.empty()) {
    // One processor: at once, nothing held.
    std::unique_ptr<TCompressor> compressor = TakeCompressor(lock);
    lock.unlock();
    Pack(*chunk, *compressor, Coder, Paths);
    Write(*chunk);
    lock.lock();
    Compressors.push_back(std::move(compressor));
    Spare.push_back(std::move(chunk));
    return;
  }
  auto slot = std::make_shared<TSlot>();
  slot->Chunk = std::move(chunk);
  UnderWay.push_back(std::move(slot));
  Work.notify_one();
  while (UnderWay.size() > MaxUnderWay || (!UnderWay.empty() && UnderWay.front()->Done))
    WriteOldest(lock);
}

bool TChunkPacker::HelpOnce() {
  std::unique_lock lock(Mutex);
  if (Quitting || NextToPack >= UnderWay.size()) return false;
  PackNext(lock);
  return true;
}

void TChunkPacker::Flush() {
  std::unique_lock lock(Mutex);
  while (!UnderWay.empty())
    WriteOldest(lock);
}

std::unique_ptr<TChunkPacker::TCompressor> TChunkPacker::TakeCompressor(
    std::unique_lock<std::mutex>& lock) {
  if (!Compressors.empty()) {
    std::unique_ptr<TCompressor> compressor = std::move(Compressors.back());
    Compressors.pop_back();
    return compressor;
  }
  lock.unlock();
  auto compressor = std::make_unique<TCompressor>(Level);
  lock.lock();
  return compressor;
}

void TChunkPacker::PackNext(std::unique_lock<std::mutex>& lock) {
  const std::shared_ptr<TSlot> slot = UnderWay[NextToPack++];
  std::unique_ptr<TCompressor> compressor;
  try {
    compressor = TakeCompressor(lock);
    lock.unlock();
    Pack(*slot->Chunk, *compressor, Coder, Paths);
  } catch (...) {
    slot->Failure = std::current_exception();
  }
  if (!lock.owns_lock()) lock.lock();
  // Kept for reuse if there is room: on a pool's thread a failure here would end the process,
  // and the slot must be done whatever happens.
  try {
    if (compressor) Compressors.push_back(std::move(compressor));
  } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch): one compressor fewer kept
  }
  slot->Done = true;
  Packed.notify_all();
}

void TChunkPacker::WriteOldest(std::unique_lock<std::mutex>& lock) {
  // Without a pool, rather than wait, the next chunk that no thread has taken yet. A pool has
  // processors of its own, and the putting thread has the writes to do (15 processors, layout 31:
  // 208 -> 216 ms when it packed too).
  while (!UnderWay.front()->Done) {
    if (OnCallers && NextToPack < UnderWay.size()) {
      PackNext(lock);
    } else {
      Packed.wait(lock);
    }
  }
  std::shared_ptr<TSlot> slot = std::move(UnderWay.front());
  UnderWay.pop_front();
  --NextToPack;
  if (slot->Failure) std::rethrow_exception(slot->Failure);
  lock.unlock();
  // A writer's failure leaves the rest under way: the packer is then only dropped.
  Write(*slot->Chunk);
  lock.lock();
  Spare.push_back(std::move(slot->Chunk));
}

void TChunkPacker::Serve() {
  std::unique_lock lock(Mutex);
  for (;;) {
    Work.wait(lock, [this] { return Quitting || NextToPack < UnderWay.size(); });
    if (Quitting) break;
    PackNext(lock);
  }
}

}  // namespace sondrix
