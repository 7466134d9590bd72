#include "orderlist.h"
#include "ui_orderlist.h"

#include "common/box.h"
#include "cutting/cutform.h"
// #include "staff/gone.h"
#include "staff/staffpage.h"
#include <QWidget>
