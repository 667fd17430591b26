#include <sys/mman.h>

#include "port/AddressSpace.h"

namespace sondrix {

void* ReserveAddressSpace(std::size_t bytes) {
  // PROT_NONE and unreserved swap: only the address space is claimed, which is what a limit on
  // it (RLIMIT_AS) counts and what the libraries' allocations would otherwise find missing.
  void* room =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return room == MAP_FAILED ? nullptr : room;
}

void FreeAddressSpace(void* room, std::size_t bytes) {
  ::munmap(room, bytes);
}

}  // namespace sondrix
