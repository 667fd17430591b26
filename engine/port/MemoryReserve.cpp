#include "port/MemoryReserve.h"

#include <new>

#include "port/AddressSpace.h"

namespace sondrix {

void TMemoryReserve::Take(std::size_t bytes) {
  Release();
  if (bytes == 0) return;
  Room = ReserveAddressSpace(bytes);
  if (Room == nullptr) throw std::bad_alloc();
  Bytes = bytes;
}

void TMemoryReserve::Release() {
  if (Room == nullptr) return;
  FreeAddressSpace(Room, Bytes);
  Room = nullptr;
  Bytes = 0;
}

bool HasRoomFor(std::size_t bytes) {
  void* const room = ReserveAddressSpace(bytes);
  if (room == nullptr) return false;
  FreeAddressSpace(room, bytes);
  return true;
}

}  // namespace sondrix
