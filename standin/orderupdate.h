#pragma once

// The partial update of an order that the order form and the process editor
// write with: the keys of the body that are sent replace the stored ones
// (texts, quantity table, process lists, counters), each checked and
// bounded, and the process lists as they will stand must hold unique,
// non-blank names. Refuses by throwing Refusal, so a caller inside a write
// route leaves nothing half done. `row` is the stored order (findOrder).

#include "router.h"

#include <QVariantMap>

namespace standin {

void applyOrderKeys(Call &call, const QVariantMap &row);

} // namespace standin
