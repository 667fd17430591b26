#pragma once

#include <cstdint>
#include <string>

#include "sondrix/NetCdfVariables.h"

namespace sondrix {

// "2026-12-16T19:22:03Z", of seconds since 1970 UTC.
std::string NetCdfIsoTime(std::int64_t seconds);

}  // namespace sondrix
