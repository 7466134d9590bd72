#pragma once

// The pay a process carries, wherever a process is stored (an order's three
// lists, a process template): "price", "secondprice", "wage" and each size
// group's "price" are unset (empty text or null) or a plain non-negative
// number with at most the decimals a price may have (money::kPrice of money.h).

#include <QJsonObject>

namespace standin {

// Refuses (throws Refusal) a process whose pay is anything else; the message
// names the process.
void checkProcessPay(const QJsonObject &process);

} // namespace standin
