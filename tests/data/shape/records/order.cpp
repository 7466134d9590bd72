#include "order.h"
#include <QWidget>
#include "common/box.h"
#include <zlib.h>
#include "order.moc"
