#include "box.h"
#include "records/order.h"

#include "net/reply.h"
#include "orders/orderlist.h"
