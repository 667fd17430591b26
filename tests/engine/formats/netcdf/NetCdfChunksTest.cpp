// The NetCDF output's fast paths against its plain ones: its chunks' compression by either coder,
// inflated by zlib as HDF5's deflate filter does, and the files of both read back alike; its line
// shortcut against the typed levels; and the walk on two threads, chunk sinks and resumed stations
// included, against the walk on one.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <netcdf.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/netcdf/ChunkPacker.h"
#include "sondrix/ConversionRun.h"
#if SONDRIX_OWN_DEFLATE
#include "formats/netcdf/HuffmanDeflate.h"
#endif
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::test {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

std::vector<std::byte> Inflated(const std::vector<std::byte>& packed, std::size_t size) {
  std::vector<std::byte> out(size + 1);
  uLongf length = out.size();
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(packed.data()), packed.size());
  EXPECT_EQ(status, Z_OK);
  out.resize(length);
  return out;
}

std::vector<std::byte> Bytes(std::size_t size, std::uint64_t seed, auto&& byteAt) {
  std::mt19937_64 random(seed);
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::byte>(byteAt(i, random));
  return bytes;
}

#if SONDRIX_OWN_DEFLATE
TEST(HuffmanDeflateTest, ZlibInflatesWhatItWritesForEveryKindOfLane) {
  struct TCase {
    const char* Name;
    std::vector<std::byte> Input;
    std::size_t LaneSize;
  };
  // Frequencies of a Fibonacci series make a Huffman code far deeper than deflate's 15 bits.
  std::vector<std::byte> deep;
  for (std::size_t symbol = 0, a = 1, b = 1; symbol < 30; ++symbol, b = a + b, a = b - a)
    deep.insert(deep.end(), a, static_cast<std::byte>(symbol));
  const TCase cases[] = {
      {"empty", {}, 0},
      {"one byte", {std::byte{7}}, 1},
      {"one value throughout", Bytes(65536, 1, [](auto, auto&) { return 0x7F; }), 16384},
      {"every byte value", Bytes(4096, 2, [](std::size_t i, auto&) { return i & 0xFF; }), 1000},
      {"random", Bytes(65536, 3, [](auto, auto& r) { return r() & 0xFF; }), 16384},
      {"two values", Bytes(9999, 4, [](auto, auto& r) { return (r() & 1) * 200; }), 4096},
      // Codes of byte pairs, lanes of an odd size and a last one too short for them.
      {"thirty values", Bytes(60013, 6, [](auto, auto& r) { return 100 + r() % 30; }), 20003},
      // Counted by comparison with the values of a lane's first bytes, and where another one
      // turns up, byte by byte.
      {"five values, a sixth now and then",
       Bytes(15003, 7, [](std::size_t i, auto& r) { return i % 997 == 500 ? 77 : 10 * (r() % 5); }),
       5000},
      // At most eight values in a lane's first 256 bytes: counted by comparison, where the
      // processor can; a ninth one past them, byte by byte.
      {"eight values", Bytes(20000, 8, [](auto, auto& r) { return 3 * (r() % 8); }), 5000},
      {"eight values, then a ninth",
       Bytes(20000, 9,
             [](std::size_t i, auto& r) { return i > 300 && i % 50 == 0 ? 99 : r() % 8; }),
       10000},
      {"a code deeper than 15 bits", deep, deep.size()},
      {"lanes of 1 byte", Bytes(300, 5, [](auto, auto& r) { return r() & 0x0F; }), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::byte> packed(HuffmanZlibBound(c.Input.size(), c.LaneSize));
    packed.resize(HuffmanZlibCompress(c.Input, c.LaneSize, packed.data()));
    EXPECT_TRUE(Inflated(packed, c.Input.size()) == c.Input);
    // The counting's portable twin: the same stream.
    THuffmanPairs pairs;
    std::vector<std::byte> portable(HuffmanZlibBound(c.Input.size(), c.LaneSize));
    portable.resize(
        HuffmanZlibCompress(c.Input, c.LaneSize, pairs, portable.data(), TCodePaths::Portable));
    EXPECT_TRUE(portable == packed);
  }
}

// A lane of one byte value goes out as that byte and matches of the one before it, under the
// fixed codes: every length around a match's limits (3 to 258) and both literal code lengths,
// next to lanes of codes of their own.
TEST(HuffmanDeflateTest, LanesOfOneByteAreRunsThatZlibInflates) {
  for (const std::size_t size :
       {1U, 2U, 3U, 4U, 5U, 258U, 259U, 260U, 261U, 262U, 263U, 517U, 518U, 519U, 65536U}) {
    for (const unsigned value : {0U, 143U, 144U, 255U}) {
      SCOPED_TRACE(std::to_string(size) + " bytes of " + std::to_string(value));
      // The run between two lanes of random bytes, so that its block neither starts nor ends
      // the stream.
      std::vector<std::byte> input = Bytes(size * 3, size, [&](std::size_t i, auto& r) {
        return i >= size && i < 2 * size ? value : r() & 0xFF;
      });
      std::vector<std::byte> packed(HuffmanZlibBound(input.size(), size));
      packed.resize(HuffmanZlibCompress(input, size, packed.data()));
      EXPECT_TRUE(Inflated(packed, input.size()) == input);
      if (size == 65536) {
        // Two lanes of random bytes, and the run in a few hundred bytes rather than 8 KiB.
        EXPECT_LT(packed.size(), 2 * size + 2 * 300 + 600);
      }
    }
  }
}
#endif

// HDF5's shuffle, undone, and done.
std::vector<std::byte> Unshuffled(const std::vector<std::byte>& shuffled, std::size_t size) {
  std::vector<std::byte> out(shuffled.size());
  const std::size_t count = shuffled.size() / size;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t b = 0; b < size; ++b)
      out[i * size + b] = shuffled[b * count + i];
  }
  return out;
}

std::vector<std::byte> Shuffled(std::span<const std::byte> raw, std::size_t size) {
  std::vector<std::byte> out(raw.size());
  const std::size_t count = raw.size() / size;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t b = 0; b < size; ++b)
      out[b * count + i] = raw[i * size + b];
  }
  return out;
}

// libdeflate's own zlib stream of `input` at `level`.
std::vector<std::byte> LibdeflateZlib(const std::vector<std::byte>& input, int level) {
  libdeflate_compressor* const compressor = libdeflate_alloc_compressor(level);
  std::vector<std::byte> out(libdeflate_zlib_compress_bound(compressor, input.size()));
  out.resize(
      libdeflate_zlib_compress(compressor, input.data(), input.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// The coders this build has, with their names.
std::vector<std::pair<TChunkCoder, const char*>> Coders() {
  std::vector<std::pair<TChunkCoder, const char*>> coders{{TChunkCoder::Libdeflate, "libdeflate"}};
  if (HasOwnChunkCoder) coders.emplace_back(TChunkCoder::Own, "own coder");
  return coders;
}

TEST(ChunkPackerTest, PoolsOfAnySizeWriteTheSameChunksInTheOrderPut) {
  // Chunks of floats of a few digits, of blanks (NaN), and of text, as the output makes them;
  // counts of values that leave tails to the shuffle's vectors, and lanes long enough for the
  // coder's counting by comparison.
  std::vector<TChunkPacker::TChunk> chunks;
  std::mt19937_64 random(9);
  for (int i = 0; i < 40; ++i) {
    TChunkPacker::TChunk chunk;
    chunk.ElementSize = i % 5 == 4 ? 1 : (i % 3 == 0 ? 8 : 4);
    chunk.Dataset = i;
    const std::size_t values = (i % 8 == 1 ? 5000 : 1000) + 37 * static_cast<std::size_t>(i);
    for (std::size_t v = 0; v < values; ++v) {
      const bool blank = i % 7 == 0 || random() % 10 == 0;
      const double value = blank ? std::nan("") : static_cast<double>(random() % 10000) / 100;
      if (chunk.ElementSize == 8) {
        chunk.Raw.resize(chunk.Raw.size() + 8);
        std::memcpy(chunk.Raw.data() + chunk.Raw.size() - 8, &value, 8);
      } else if (chunk.ElementSize == 4) {
        const auto single = static_cast<float>(value);
        chunk.Raw.resize(chunk.Raw.size() + 4);
        std::memcpy(chunk.Raw.data() + chunk.Raw.size() - 4, &single, 4);
      } else {
        chunk.Raw.push_back(static_cast<std::byte>('a' + random() % 4));
      }
    }
    chunks.push_back(std::move(chunk));
  }
  for (const auto& [coder, coderName] : Coders()) {
    SCOPED_TRACE(coderName);
    std::vector<std::vector<std::vector<std::byte>>> written;
    struct TMode {
      const char* Name;
      unsigned Threads;
      bool OnCallers;  // no pool: a thread of the caller's helps, the putting one packs the rest
      TCodePaths Paths = TCodePaths::Vector;
    };
    for (const TMode mode :
         {TMode{"at once", 0, false}, TMode{"a pool of 1", 1, false},
          TMode{"a pool of 3", 3, false}, TMode{"on callers", 2, true},
          TMode{"portable twins", 0, false, TCodePaths::Portable},
          TMode{"portable twins, a pool of 3", 3, false, TCodePaths::Portable}}) {
      SCOPED_TRACE(mode.Name);
      std::vector<std::vector<std::byte>> packed;
      {
        TChunkPacker packer(
            mode.Threads, 1, 7000 * 8,
            [&](const TChunkPacker::TChunk& chunk) {
              EXPECT_EQ(chunk.Dataset, static_cast<std::int64_t>(packed.size()));
              packed.emplace_back(
                  chunk.Packed.begin(),
                  chunk.Packed.begin() + static_cast<std::ptrdiff_t>(chunk.PackedSize));
            },
            coder, mode.Paths);
        std::atomic<bool> putting{true};
        std::thread helper;
        if (mode.OnCallers) {
          packer.PackOnCallers();
          EXPECT_EQ(packer.PoolThreads(), 0U);
          helper = std::thread([&] {
            while (putting.load()) {
              if (!packer.HelpOnce()) std::this_thread::yield();
            }
          });
        }
        const struct TJoin {
          std::atomic<bool>& Putting;
          std::thread& Helper;
          ~TJoin() {
            Putting.store(false);
            if (Helper.joinable()) Helper.join();
          }
        } join{putting, helper};
        for (const TChunkPacker::TChunk& chunk : chunks) {
          std::unique_ptr<TChunkPacker::TChunk> put = packer.Take();
          put->Raw = chunk.Raw;
          put->RawSize = chunk.Raw.size();
          put->ElementSize = chunk.ElementSize;
          put->Dataset = chunk.Dataset;
          packer.Put(std::move(put));
        }
        packer.Flush();
      }
      ASSERT_EQ(packed.size(), chunks.size());
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        const TChunkPacker::TChunk& chunk = chunks[i];
        EXPECT_TRUE(std::ranges::equal(
            Unshuffled(Inflated(packed[i], chunk.Raw.size()), chunk.ElementSize), chunk.Raw))
            << "chunk " << i;
      }
      written.push_back(std::move(packed));
    }
    for (std::size_t m = 1; m < written.size(); ++m)
      EXPECT_TRUE(written[m] == written[0]) << "mode " << m;
    // libdeflate alone writes its own streams of every chunk, of numbers too; the own coder writes
    // others for the chunks of numbers (its lanes' codes), and libdeflate's for the texts.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const TChunkPacker::TChunk& chunk = chunks[i];
      const bool same = written[0][i] == LibdeflateZlib(Shuffled(chunk.Raw, chunk.ElementSize), 1);
      if (coder == TChunkCoder::Libdeflate || chunk.ElementSize == 1) {
        EXPECT_TRUE(same) << "chunk " << i;
      }
      differing += same ? 0 : 1;
    }
    if (coder == TChunkCoder::Own) {
      EXPECT_GT(differing, chunks.size() / 2);
    }
  }
}

// A column of blanks, and the last chunk of a small file, which is its fill values but for a few
// levels, take next to no room: codes of a lane's own spend at least a bit a byte, an eighth of
// the chunk, so matches must take over (each such chunk was 32 KiB, a 1 KB source 650 KB).
TEST(ChunkPackerTest, ChunksOfFillValuesTakeNextToNoRoom) {
  constexpr std::size_t Levels = 65536;
  for (const std::size_t filled : {std::size_t{0}, std::size_t{12}}) {
    SCOPED_TRACE(std::to_string(filled) + " levels of values");
    std::vector<std::byte> raw(Levels * 4);
    for (std::size_t v = 0; v < Levels; ++v) {
      const float value = v < filled ? static_cast<float>(v) / 100 : std::nanf("");
      std::memcpy(raw.data() + 4 * v, &value, 4);
    }
    for (const auto& [coder, coderName] : Coders()) {
      SCOPED_TRACE(coderName);
      std::vector<std::byte> packed;
      TChunkPacker packer(
          0, 1, raw.size(),
          [&](const TChunkPacker::TChunk& chunk) {
            packed.assign(chunk.Packed.begin(),
                          chunk.Packed.begin() + static_cast<std::ptrdiff_t>(chunk.PackedSize));
          },
          coder);
      std::unique_ptr<TChunkPacker::TChunk> put = packer.Take();
      put->Raw.assign(raw.begin(), raw.end());
      put->RawSize = raw.size();
      put->ElementSize = 4;
      put->Dataset = 0;
      packer.Put(std::move(put));
      packer.Flush();
      EXPECT_LT(packed.size(), raw.size() / 100);
      EXPECT_TRUE(Unshuffled(Inflated(packed, raw.size()), 4) == raw);
    }
  }
}

// The values of a line by the typed path: DecodeLevel, then ReadLevelValues; false where either
// fails or a field has a notice, which the shortcut leaves to the typed path to count.
bool TypedValues(const TStationLayout& layout, std::string_view line, std::span<double> values) {
  TLevelRecord level;
  if (layout.DecodeLevel(line, level)) return false;
  TFieldNotices notices;
  return !ReadLevelValues(layout.Description(), level, values, notices).has_value() &&
         notices.Count == 0;
}

// What the shortcut's multiplication by an inverse power of ten rests on: for every integer a
// float32 column's field holds (up to 6 digits) and any decimals it may have, the product rounds
// to the same float32 as the quotient.
TEST(LevelLineReaderTest, TheInverseOfAPowerOfTenGivesTheQuotientsFloat) {
  double power = 1;
  for (int decimals = 0; decimals < 16; ++decimals, power *= 10) {
    const double inverse = 1 / power;
    int differing = 0;
    for (int n = 0; n < 1000000; ++n) {
      const double integer = n;
      differing += static_cast<float>(integer * inverse) != static_cast<float>(integer / power);
    }
    EXPECT_EQ(differing, 0) << decimals << " decimals";
  }
}

TEST(LevelLineReaderTest, GivesTheTypedPathsValuesOrLeavesTheLineToIt) {
  // Fields of digits, blanks, signs, points and now and then a letter, a tab or a NUL (which the
  // vector path must not take for the blanks it pads a field with), in lines of any length.
  using namespace std::string_view_literals;
  const std::string_view characters = "0123456789          --+..x\t\0"sv;
  // The layout's shortcut reads its fields in pairs of SSE4.1 vectors where the processor can;
  // field by field is what it falls back to, and what a processor without SSE4.1 reads with.
  const std::map<int, TNetCdfLevelLine> fieldByField = {
      {Layout511Index, &NetCdfLevelLineOf<Layout511Description, TCodePaths::Portable>},
      {Layout31Index, &NetCdfLevelLineOf<Layout31Description, TCodePaths::Portable>}};
  for (const int index : {Layout511Index, Layout31Index}) {
    const TStationLayout& layout = *BuiltInLayouts().At(index).Layout;
    const TLayoutDescription& description = layout.Description();
    const TNetCdfLevelLine shortcut = NetCdfLevelLineFor(description);
    ASSERT_NE(shortcut, nullptr);
    std::mt19937_64 random(static_cast<std::uint64_t>(index));
    int taken = 0;
    for (int i = 0; i < 200000; ++i) {
      std::string line(description.DataRecordWidth() + 4, ' ');
      for (char& c : line)
        c = random() % 3 == 0 ? characters[random() % characters.size()]
                              : characters[random() % 10];
      // Mostly whole numbers, blanks and signs, as sources hold them.
      if (random() % 4 != 0) {
        for (char& c : line) {
          if (c == '.' || c == 'x' || c == '+') c = ' ';
        }
      }
      // A third of the lines with every field as a source writes it: blanks, or digits to the
      // field's end after blanks and now and then a sign; in some, one byte of a field changed.
      if (random() % 3 == 0) {
        for (const TColumn& column : description.Columns) {
          const auto start = static_cast<std::size_t>(column.Field.StartColumn - 1);
          const auto length = static_cast<std::size_t>(column.Field.Length);
          std::string field(length, ' ');
          if (random() % 5 != 0) {
            const std::size_t digits = 1 + random() % length;
            for (std::size_t d = length - digits; d < length; ++d)
              field[d] = static_cast<char>('0' + random() % 10);
            if (digits < length && random() % 4 == 0) {
              field[length - digits - 1] = random() % 2 == 0 ? '-' : '+';
            }
          }
          if (random() % 40 == 0)
            field[random() % length] = characters[random() % characters.size()];
          line.replace(start, length, field);
        }
      }
      line.replace(static_cast<std::size_t>(description.TypeCode.StartColumn - 1),
                   description.DataCode.size(), description.DataCode);
      // Now and then a line that is no data record.
      if (random() % 50 == 0) {
        line[static_cast<std::size_t>(description.TypeCode.StartColumn - 1) + random() % 2] = '9';
      }
      line.resize(random() % 2 == 0 ? line.size() : random() % line.size());
      std::array<double, MaxLevelColumns> typed{};
      const bool read = TypedValues(layout, line, typed);
      taken += read ? 1 : 0;
      // The layout's own shortcut, it field by field, and the one for any layout.
      for (const int path : {0, 1, 2}) {
        std::array<double, MaxLevelColumns> fast{};
        const bool fastRead = path == 0   ? shortcut(line, fast)
                              : path == 1 ? fieldByField.at(index)(line, fast)
                                          : netcdf_lines::ReadLevelLine(description, line, fast);
        ASSERT_EQ(fastRead, read) << "'" << line << "' path " << path;
        for (std::size_t k = 0; read && k < description.Columns.size(); ++k) {
          // As the file stores them: a float32 column's value as its float.
          const bool same = FitsFloat32(description.Columns[k].Field)
                                ? std::bit_cast<std::uint32_t>(static_cast<float>(fast[k])) ==
                                      std::bit_cast<std::uint32_t>(static_cast<float>(typed[k]))
                                : std::memcmp(&fast[k], &typed[k], sizeof(double)) == 0;
          ASSERT_TRUE(same) << "'" << line << "' path " << path << " column " << k << ": "
                            << fast[k] << " vs " << typed[k];
        }
      }
    }
    EXPECT_GT(taken, 1000);
  }
}

// Every variable's values, as bytes, by name.
std::map<std::string, std::vector<char>> NetCdfValues(const std::string& path) {
  std::map<std::string, std::vector<char>> values;
  int file = -1;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
  if (file < 0) return values;
  int variables = 0;
  nc_inq_nvars(file, &variables);
  for (int v = 0; v < variables; ++v) {
    std::array<char, NC_MAX_NAME + 1> name{};
    nc_type type = 0;
    int dimensionCount = 0;
    std::array<int, NC_MAX_VAR_DIMS> dimensions{};
    nc_inq_var(file, v, name.data(), &type, &dimensionCount, dimensions.data(), nullptr);
    std::size_t size = 0;
    nc_inq_type(file, type, nullptr, &size);
    for (int d = 0; d < dimensionCount; ++d) {
      std::size_t length = 0;
      nc_inq_dimlen(file, dimensions[static_cast<std::size_t>(d)], &length);
      size *= length;
    }
    std::vector<char> bytes(size);
    if (size > 0) {
      EXPECT_EQ(nc_get_var(file, v, bytes.data()), NC_NOERR) << name.data();
    }
    values[name.data()] = std::move(bytes);
  }
  nc_close(file);
  return values;
}

struct TNetCdfRun {
  TRunOutcome Outcome;
  bool TargetExists = false;
  std::map<std::string, std::vector<char>> Values;
};

TNetCdfRun ConvertToNetCdf(const TTempDir& dir, int layoutIndex, std::size_t chunkSize,
                           unsigned processors, std::optional<TChunkCoder> coder = std::nullopt,
                           bool portablePaths = false) {
  TRunSettings settings;
  settings.Output = TOutputKind::NetCdf;
  settings.PortablePaths = portablePaths;
  if (coder)
    settings.Options = {{"CHUNK_CODER", *coder == TChunkCoder::Own ? "own" : "libdeflate"}};
  settings.WalkPlan = TWalkPlan{.ChunkSize = chunkSize, .Processors = processors};
  TConversionRun run(settings);
  const std::string target = dir.Path("target.nc");
  std::filesystem::remove(target);
  TRecordingHost host;
  TNetCdfRun result;
  result.Outcome = RunPresented(run, dir.Path("source.dat"), target, layoutIndex, host);
  result.TargetExists = std::filesystem::exists(target);
  if (result.TargetExists) result.Values = NetCdfValues(target);
  return result;
}

// The chunks of a variable's dimension and its length.
struct TChunking {
  std::size_t Chunk = 0;
  std::size_t Length = 0;
};

TChunking ChunkingOf(const std::string& path, const char* variable) {
  int file = -1;
  int id = -1;
  int dimension = -1;
  int storage = 0;
  TChunking chunking;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(file, variable, &id), NC_NOERR);
  EXPECT_EQ(nc_inq_vardimid(file, id, &dimension), NC_NOERR);
  EXPECT_EQ(nc_inq_dimlen(file, dimension, &chunking.Length), NC_NOERR);
  EXPECT_EQ(nc_inq_var_chunking(file, id, &storage, &chunking.Chunk), NC_NOERR);
  EXPECT_EQ(storage, NC_CHUNKED);
  nc_close(file);
  return chunking;
}

// A small source's chunks are not much larger than its levels and profiles need, a power of two:
// chunks of the full size were padding packed all the same (a 1 KB source took 25 of 256 KiB). A
// large source's chunks are full.
TEST(NetCdfChunkingTest, ChunksFitASmallSourceAndAreFullForALargeOne) {
  for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
    for (const std::size_t size : {std::size_t{2000}, std::size_t{100000}, std::size_t{7000000}}) {
      SCOPED_TRACE(std::string(layout == TSourceLayout::Layout511 ? "layout 511" : "layout 31") +
                   ", " + std::to_string(size) + " bytes");
      gensource::TSourceGenerator generator({layout, TLineEnds::CrLf, 5, false});
      std::string source;
      while (source.size() < size)
        generator.AppendStation(source);
      const TTempDir dir;
      WriteFile(dir.Path("source.dat"), source);
      const int index = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
      const TNetCdfRun run = ConvertToNetCdf(dir, index, TWalkPlan::DefaultChunkSize, 2);
      ASSERT_EQ(run.Outcome.Kind, TRunOutcomeKind::Converted);
      for (const auto& [variable, full] : {std::pair{"depth", 65536U}, std::pair{"time", 4096U}}) {
        SCOPED_TRACE(variable);
        const TChunking chunking = ChunkingOf(dir.Path("target.nc"), variable);
        EXPECT_TRUE(std::has_single_bit(chunking.Chunk));
        if (chunking.Length >= full) {
          EXPECT_EQ(chunking.Chunk, full);
        } else {
          EXPECT_LE(chunking.Chunk, std::max<std::size_t>(16, 4 * chunking.Length));
        }
      }
    }
  }
}

TEST(NetCdfChunkSinksTest, TwoThreadsWriteWhatOneWrites) {
  struct TCase {
    const char* Name;
    TSourceLayout Layout;
    // A field that is no number at this share of the source, or none.
    double BadFieldAt;
  };
  const TCase cases[] = {
      {"layout 511", TSourceLayout::Layout511, -1},
      {"layout 31", TSourceLayout::Layout31, -1},
      {"layout 511, a field no number in the middle", TSourceLayout::Layout511, 0.5},
      {"layout 31, a field no number near the end", TSourceLayout::Layout31, 0.9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    gensource::TSourceGenerator generator({c.Layout, TLineEnds::Mixed, 17, false});
    std::string source;
    while (source.size() < 200000)
      generator.AppendStation(source);
    // Stations of the most records, which tiny chunks cannot hold: the first thread resumes them.
    for (int i = 0; i < 3; ++i)
      generator.AppendStation(source, generator.MaxDataRecords(), i > 0);
    while (source.size() < 300000)
      generator.AppendStation(source);
    const int index = c.Layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
    if (c.BadFieldAt >= 0) {
      // The depth of a data record, from its first column: a letter.
      const TLayoutDescription& description = LayoutDescription(index);
      std::size_t at = source.find(
          '\n', static_cast<std::size_t>(static_cast<double>(source.size()) * c.BadFieldAt));
      for (;; at = source.find('\n', at + 1)) {
        const std::string_view line(source.data() + at + 1, 40);
        if (description.TypeCode.Text(line) == description.DataCode) break;
      }
      source[at + static_cast<std::size_t>(description.Columns[0].Field.StartColumn)] = 'x';
    }
    const TTempDir dir;
    WriteFile(dir.Path("source.dat"), source);
    const TNetCdfRun alone = ConvertToNetCdf(dir, index, 0, 1);
    EXPECT_EQ(alone.Outcome.Kind,
              c.BadFieldAt >= 0 ? TRunOutcomeKind::WrongFormat : TRunOutcomeKind::Converted);
    EXPECT_EQ(alone.TargetExists, c.BadFieldAt < 0);
    for (const auto& [chunkSize, processors] :
         {std::pair{7U, 2U}, std::pair{100U, 4U}, std::pair{1000U, 2U}, std::pair{20000U, 4U},
          std::pair{300U, 5U}}) {
      SCOPED_TRACE("chunk size " + std::to_string(chunkSize) + ", " + std::to_string(processors) +
                   " processors");
      const TNetCdfRun chunked = ConvertToNetCdf(dir, index, chunkSize, processors);
      EXPECT_EQ(chunked.Outcome.Kind, alone.Outcome.Kind);
      EXPECT_EQ(chunked.Outcome.Line, alone.Outcome.Line);
      EXPECT_EQ(chunked.Outcome.FailureText, alone.Outcome.FailureText);
      EXPECT_EQ(chunked.TargetExists, alone.TargetExists);
      EXPECT_EQ(chunked.Values.size(), alone.Values.size());
      for (const auto& [name, values] : alone.Values) {
        const auto found = chunked.Values.find(name);
        ASSERT_NE(found, chunked.Values.end()) << name;
        EXPECT_TRUE(found->second == values)
            << name << ": " << found->second.size() << " and " << values.size() << " bytes";
      }
    }
  }
}

// Either coder gives the same values, read back through libnetcdf, for every variable of both
// layouts, texts and blanks included; the files differ, so that the setting is seen to reach the
// chunks. On two processors the packing runs in the walk's waits, on four in a pool.
TEST(NetCdfCoderTest, LibdeflateAloneGivesTheOwnCodersValues) {
  for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
    for (const unsigned processors : {1U, 2U, 4U}) {
      SCOPED_TRACE(std::string(layout == TSourceLayout::Layout511 ? "layout 511" : "layout 31") +
                   ", " + std::to_string(processors) + " processors");
      gensource::TSourceGenerator generator({layout, TLineEnds::Lf, 23, false});
      std::string source;
      while (source.size() < 400000)
        generator.AppendStation(source);
      const TTempDir dir;
      WriteFile(dir.Path("source.dat"), source);
      const int index = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
      const TNetCdfRun reference = ConvertToNetCdf(dir, index, TWalkPlan::DefaultChunkSize,
                                                   processors, TChunkCoder::Libdeflate);
      ASSERT_EQ(reference.Outcome.Kind, TRunOutcomeKind::Converted);
      const std::uintmax_t referenceSize = std::filesystem::file_size(dir.Path("target.nc"));
      const TNetCdfRun own =
          ConvertToNetCdf(dir, index, TWalkPlan::DefaultChunkSize, processors, DefaultChunkCoder);
      ASSERT_EQ(own.Outcome.Kind, TRunOutcomeKind::Converted);
      EXPECT_GT(reference.Values.size(), 10U);
      EXPECT_EQ(own.Values.size(), reference.Values.size());
      for (const auto& [name, values] : reference.Values) {
        const auto found = own.Values.find(name);
        ASSERT_NE(found, own.Values.end()) << name;
        EXPECT_TRUE(found->second == values) << name;
      }
      if (HasOwnChunkCoder) {
        EXPECT_NE(std::filesystem::file_size(dir.Path("target.nc")), referenceSize);
      }
    }
  }
}

// A run that takes every portable twin, as on a processor without the vector instructions: the
// default's sheet byte for byte and its NetCDF values, on one processor and on four (the source
// read on two threads, the chunks packed in a pool). CR LF line ends and lines cut short.
TEST(PortablePathsTest, RunsGiveTheDefaultsSheetAndNetCdfValues) {
  for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
    const int index = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
    const TTempDir dir;
    {
      gensource::TSourceGenerator generator({layout, TLineEnds::CrLf, 31, false, true});
      std::string source;
      while (source.size() < 600000)
        generator.AppendStation(source);
      WriteFile(dir.Path("source.dat"), source);
    }
    const auto sheet = [&](unsigned processors, bool portable) {
      TRunSettings settings;
      settings.Output = TOutputKind::OdvSheet;
      settings.WalkPlan = TWalkPlan{.ChunkSize = 64 << 10, .Processors = processors};
      settings.PortablePaths = portable;
      TConversionRun run(settings);
      TRecordingHost host;
      const std::string target = dir.Path("target.txt");
      std::filesystem::remove(target);
      EXPECT_EQ(RunPresented(run, dir.Path("source.dat"), target, index, host).Kind,
                TRunOutcomeKind::Converted);
      return ReadFile(target);
    };
    const TNetCdfRun reference = ConvertToNetCdf(dir, index, 64 << 10, 1);
    ASSERT_EQ(reference.Outcome.Kind, TRunOutcomeKind::Converted);
    const std::string referenceSheet = sheet(1, false);
    for (const unsigned processors : {1U, 4U}) {
      SCOPED_TRACE(std::string(layout == TSourceLayout::Layout511 ? "layout 511" : "layout 31") +
                   ", " + std::to_string(processors) + " processors");
      const TNetCdfRun portable =
          ConvertToNetCdf(dir, index, 64 << 10, processors, std::nullopt, true);
      ASSERT_EQ(portable.Outcome.Kind, TRunOutcomeKind::Converted);
      EXPECT_EQ(portable.Outcome.Written.FieldNotices, reference.Outcome.Written.FieldNotices);
      EXPECT_GT(reference.Values.size(), 10U);
      EXPECT_TRUE(portable.Values == reference.Values);
      EXPECT_TRUE(sheet(processors, true) == referenceSheet);
    }
  }
}

}  // namespace
}  // namespace sondrix::test
