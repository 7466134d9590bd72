#include "records/moneyrule.h"
#include "records/order.h"
#include "log.h"
#include "serve.h"
#include <QString>
