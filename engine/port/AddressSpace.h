#pragma once

#include <cstddef>

namespace sondrix {

// Claims `bytes` of the address space, no pages: nullptr when the process cannot have them. Each
// system has its own (an unreserved PROT_NONE map, a reservation of VirtualAlloc).
void* ReserveAddressSpace(std::size_t bytes);
// Gives back what ReserveAddressSpace claimed.
void FreeAddressSpace(void* room, std::size_t bytes);

}  // namespace sondrix
