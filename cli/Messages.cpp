#include "Messages.h"

#include <atomic>

namespace sondrix::cli {

namespace {

// Read by every thread of a batch; written once, before any starts.
std::atomic<TLanguage> Language{TLanguage::English};

}  // namespace

void ChooseMessageLanguage(TLanguage language) {
  Language.store(language, std::memory_order_relaxed);
}

TLanguage MessageLanguage() {
  return Language.load(std::memory_order_relaxed);
}

std::string Tr(std::string_view english, std::initializer_list<std::string_view> arguments) {
  return Formatted(MessageLanguage(), english, arguments);
}

std::string Tr(const TMessageText& message) {
  return Formatted(MessageLanguage(), message);
}

}  // namespace sondrix::cli
