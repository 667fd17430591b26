#pragma once

// The summary is public (hosts present it); its counting is the run's (WrittenSummary.cpp).
#include "core/Records.h"
#include "sondrix/WrittenSummary.h"
