#include "port/MemoryReserve.h"

#include <sys/mman.h>

#include <new>

namespace sondrix {

namespace {

void* MapRoom(std::size_t bytes) {
  // PROT_NONE and unreserved swap: only the address space is claimed, which is what a limit on
  // it (RLIMIT_AS) counts and what the libraries' allocations would otherwise find missing.
  void* room =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return room == MAP_FAILED ? nullptr : room;
}

}  // namespace

void TMemoryReserve::Take(std::size_t bytes) {
  Release();
  if (bytes == 0) return;
  Room = MapRoom(bytes);
  if (Room == nullptr) throw std::bad_alloc();
  Bytes = bytes;
}

void TMemoryReserve::Release() {
  if (Room == nullptr) return;
  ::munmap(Room, Bytes);
  Room = nullptr;
  Bytes = 0;
}

bool HasRoomFor(std::size_t bytes) {
  void* const room = MapRoom(bytes);
  if (room == nullptr) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace sondrix
