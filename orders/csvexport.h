#pragma once

// The CSV writer now lives in common/ and serves every export; this header
// keeps the order list's include working.

#include "common/csvexport.h"
