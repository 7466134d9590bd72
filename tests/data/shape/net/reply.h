#pragma once
#include "common/box.h"
