#pragma once

// The consumables shop card ("微信扫码 购买耗材"): the shop's code to scan, the
// current factory, and buttons to the shop page and the customer-service
// chat. Opened from the order list's row menu and from the cutting form.
// Nothing is sent to the service.

#include <QString>

class QDialog;

namespace Consumables {

// Runs the card modally (application-modal, no parent).
void showDialog();
// The card, built and not shown; the caller owns it.
QDialog *makeDialog();
// The shop page opened by "官网购买": the user's phone as "phone" and
// "wxphone". The login's password value is never put into it.
QString shopUrl();

} // namespace Consumables
