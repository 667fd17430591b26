#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace sondrix {

class TFileSystem;
class TOutputFormat;
struct TLayoutEntry;
struct TRunSettings;

// The output of a run: the settings' kind, else the target's, else the sheet, with the creation
// options of its format (OutputOptionsRefusal has found none refused). `sourceBytes`: the
// source's size, TFileSystem::UnknownSize where it is not known.
std::unique_ptr<TOutputFormat> NewOutput(const TRunSettings& settings, TFileSystem& files,
                                         const TLayoutEntry& layout, std::string_view sourcePath,
                                         std::uint64_t sourceBytes, std::string_view targetPath);

}  // namespace sondrix
