#pragma once
#include "records/order.h"
#include "staffbin.h"
