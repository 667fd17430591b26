#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sondrix/OutputCatalog.h"

namespace sondrix {

// Global attributes of NetCDF targets as NAME=VALUE pairs, in the order given.
using TAttributeList = std::vector<std::pair<std::string, std::string>>;

// The user's file of NetCDF attributes: $XDG_CONFIG_HOME/sondrix/netcdf-attributes, or under
// ~/.config without XDG_CONFIG_HOME; empty where neither names a folder.
std::string NetCdfAttributesFile();

// The NAME=VALUE lines of `text` added to `attributes`, in order; blank lines and lines that start
// with '#' are none, blanks around the '=' no part of either. The number of the first line that
// is neither, else 0.
std::size_t ReadAttributeLines(std::string_view text, TAttributeList& attributes);

// A file of attributes as read.
struct TAttributesFile {
  bool Opened = false;
  bool Missing = false;     // nothing at the path (the user's file is optional)
  bool NotRegular = false;  // a pipe or a device: not opened, as a pipe would wait for a writer
  int Errno = 0;            // why it could not be opened (EISDIR for a folder)
  std::size_t BadLine = 0;  // the first line that is no attribute, else 0
  TAttributeList Attributes;
};
// Looks at the path before it opens it: a pipe there would hold the program until a writer came,
// and a folder opens as an empty file.
TAttributesFile ReadAttributesFile(const std::string& path);

// The attributes as the creation options of a NetCDF target, in their order.
TOutputOptions AttributeOptions(const TAttributeList& attributes);

}  // namespace sondrix
