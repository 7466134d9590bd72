#pragma once
#include "base/log.h"
#include <QWidget>
