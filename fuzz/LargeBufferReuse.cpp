// A run allocates two write blocks of 512 KiB and the second thread's two rooms of 2 MiB (and
// 64 KiB read buffers, which the sanitizer's own allocator reuses). Under the address sanitizer
// each block is a fresh mapping, and faulting its pages in took three quarters of a fuzzing run's
// time. These replacements keep a few freed blocks of 512 KiB and more for the next run. A kept
// block is poisoned until it is handed out again, so a use after free is still reported. Every
// unaligned form is replaced, so all of them pair with the same free().

#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t LargeSize = std::size_t{1} << 19;

struct TKeptBlock {
  void* Memory = nullptr;
  std::size_t Size = 0;
};

// Enough for the two runs a conversion target makes of each input.
std::array<TKeptBlock, 8> Kept;

void* Allocate(std::size_t size) {
  if (size >= LargeSize) {
    for (TKeptBlock& block : Kept) {
      if (block.Memory != nullptr && block.Size == size) {
        void* memory = block.Memory;
        block = {};
        ASAN_UNPOISON_MEMORY_REGION(memory, size);
        return memory;
      }
    }
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void Release(void* memory) noexcept {
  if (memory == nullptr) return;
  const std::size_t size = __sanitizer_get_allocated_size(memory);
  if (size >= LargeSize) {
    for (TKeptBlock& block : Kept) {
      if (block.Memory == nullptr) {
        ASAN_POISON_MEMORY_REGION(memory, size);
        block = {memory, size};
        return;
      }
    }
  }
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* memory) noexcept {
  Release(memory);
}
void operator delete[](void* memory) noexcept {
  Release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  Release(memory);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  Release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  Release(memory);
}
