#include "port/AddressSpace.h"
#include "port/WindowsCalls.h"

namespace sondrix {

void* ReserveAddressSpace(std::size_t bytes) {
  // Reserved and never committed: it counts against the address space, not the commit charge.
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

void FreeAddressSpace(void* room, std::size_t /*bytes*/) {
  ::VirtualFree(room, 0, MEM_RELEASE);
}

}  // namespace sondrix
