#include "BenchSupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

namespace sondrix::bench {

int TMemoryFileSystem::OpenForReading(const std::string&) {
  Position = 0;
  return SourceFd;
}

int TMemoryFileSystem::OpenForWriting(const std::string&) {
  Written = 0;
  return TargetFd;
}

std::size_t TMemoryFileSystem::Read(int fd, std::span<char> buffer) {
  if (fd != SourceFd) throw std::logic_error("read from a descriptor that is not the source");
  const std::size_t count = std::min(buffer.size(), Source.size() - Position);
  std::memcpy(buffer.data(), Source.data() + Position, count);
  Position += count;
  return count;
}

std::size_t TMemoryFileSystem::ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  if (fd != SourceFd) throw std::logic_error("read from a descriptor that is not the source");
  if (offset >= Source.size()) return 0;
  const std::size_t count = std::min<std::size_t>(buffer.size(), Source.size() - offset);
  std::memcpy(buffer.data(), Source.data() + offset, count);
  return count;
}

void TMemoryFileSystem::Write(int fd, std::span<const char> bytes) {
  if (fd != TargetFd) throw std::logic_error("write to a descriptor that is not the target");
  Written += bytes.size();
}

const std::string& GeneratedSource(gensource::TSourceLayout layout, std::size_t bytes,
                                   gensource::TLineEnds lineEnds) {
  static std::map<std::tuple<gensource::TSourceLayout, std::size_t, gensource::TLineEnds>,
                  std::string>
      made;
  std::string& source = made[{layout, bytes, lineEnds}];
  if (source.empty()) {
    gensource::TSourceGenerator generator({layout, lineEnds, 1});
    source.reserve(bytes + 8192);
    while (source.size() < bytes)
      generator.AppendStation(source);
  }
  return source;
}

std::vector<std::string> GeneratedRecords(gensource::TSourceLayout layout, TRecordKind kind,
                                          std::size_t count) {
  gensource::TSourceGenerator generator({layout, gensource::TLineEnds::Lf, 7});
  const bool station = kind == TRecordKind::Station;
  const std::string_view typeCode = layout == gensource::TSourceLayout::Layout511
                                        ? (station ? "511" : "512")
                                        : (station ? "31" : "32");
  const std::size_t typeAt = layout == gensource::TSourceLayout::Layout511 ? 5 : 0;
  std::vector<std::string> records;
  std::string text;
  while (records.size() < count) {
    text.clear();
    generator.AppendStation(text);
    std::size_t begin = 0;
    while (begin < text.size() && records.size() < count) {
      const std::size_t end = text.find('\n', begin);
      const std::string_view line(text.data() + begin, end - begin);
      if (line.substr(std::min(typeAt, line.size()), typeCode.size()) == typeCode) {
        records.emplace_back(line);
      }
      begin = end + 1;
    }
  }
  return records;
}

}  // namespace sondrix::bench
