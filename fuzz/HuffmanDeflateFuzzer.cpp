// The literal-only deflate stream of the NetCDF chunks over arbitrary bytes and lane sizes:
// zlib must inflate it to exactly the input (its checksum included), within the promised bound.
//   input: two bytes choosing the lane size (1 to 65536), then the chunk's bytes.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "formats/netcdf/HuffmanDeflate.h"

using sondrix::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t laneSize = (std::size_t{data[0]} << 8 | data[1]) + 1;
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data + 2), size - 2);

  const std::size_t bound = sondrix::HuffmanZlibBound(input.size(), laneSize);
  // The writer stores 8 bytes at a time; room past the bound catches a store beyond it.
  std::vector<std::byte> packed(bound + 64, std::byte{0xA5});
  const std::size_t packedSize = sondrix::HuffmanZlibCompress(input, laneSize, packed.data());
  Check(packedSize <= bound, "the stream fits its bound",
        std::to_string(packedSize) + " > " + std::to_string(bound));

  std::vector<Bytef> unpacked(input.size() + 1);
  uLongf unpackedSize = unpacked.size();
  const int status = uncompress(unpacked.data(), &unpackedSize,
                                reinterpret_cast<const Bytef*>(packed.data()), packedSize);
  Check(status == Z_OK, "zlib inflates the stream", zError(status));
  Check(unpackedSize == input.size() &&
            std::equal(input.begin(), input.end(),
                       reinterpret_cast<const std::byte*>(unpacked.data())),
        "the stream inflates to the input");
  return 0;
}
