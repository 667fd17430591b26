#pragma once

#include <cstddef>

#include "core/NoCopy.h"

namespace sondrix {

// Room in the address space, held for a library that cannot survive a failed allocation: HDF5
// dereferences what its allocator returned (under a limit of 64 MiB it died of SIGSEGV in
// creating its metadata cache, leaving the half-made file behind). The room is taken while the
// run's own code allocates, so that memory runs out there, as std::bad_alloc, and given back
// just before the library is called. Mapped, never touched: it costs address space, not pages.
class TMemoryReserve : private TNoCopy {
 public:
  ~TMemoryReserve() { Release(); }

  // Holds `bytes` (again). Raises std::bad_alloc when the process cannot have them.
  void Take(std::size_t bytes);
  // Gives the room back, for the call that needs it.
  void Release();
  bool Held() const { return Room != nullptr; }

 private:
  void* Room = nullptr;
  std::size_t Bytes = 0;
};

// Whether `bytes` more could be had now: tried, and given back at once.
bool HasRoomFor(std::size_t bytes);

// Gives the room back for the call and takes it again after, when it was held; a room that
// cannot be taken again raises std::bad_alloc. A call that raises leaves it given back, for the
// cleanup that follows.
template <typename Call>
auto WithRoomReleased(TMemoryReserve& reserve, std::size_t bytes, Call&& call) {
  const bool held = reserve.Held();
  reserve.Release();
  auto result = call();
  if (held) reserve.Take(bytes);
  return result;
}

}  // namespace sondrix
