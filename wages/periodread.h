#pragma once

// One read of a worker's registrations of a period ("/admin/getuserzgybydate",
// the worker's details and the older wage page): up to 50,000 registrations in
// one reply. With long names that passes the HTTP kit's cap, so the read has a
// cap of its own, and a period that passes even that says so.

#include <QString>

namespace Service {
struct Call;
}

// Registrations one reply brings at most (the request's "limit").
constexpr int kPeriodRegistrationLimit = 50000;

// The most bytes such a reply may have.
qint64 periodReplyCap();

// What the window says when a reply passes that cap.
QString periodTooLargeText();

// The cap and, past it, a box titled `title` on the call's window instead
// of "网络错误".
void readWholePeriod(Service::Call &call, const QString &title);
