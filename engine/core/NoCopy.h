#pragma once

namespace sondrix {

// A private base for what must be neither copied nor moved: an owner of a file, a mapping, a
// thread, or an object that others point at. Stateless: it costs no bytes.
class TNoCopy {
 public:
  TNoCopy(const TNoCopy&) = delete;
  TNoCopy& operator=(const TNoCopy&) = delete;

 protected:
  constexpr TNoCopy() = default;
  ~TNoCopy() = default;
};

}  // namespace sondrix
