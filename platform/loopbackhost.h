#pragma once

#include <QString>

// Whether a host name of a URL is this machine: "localhost" (any case) or
// an address Qt reads as loopback (127.0.0.0/8, ::1, ::ffff:127.x.y.z).
// The service address, the picture store and the update download accept
// plain http only for such a host.
bool isLoopbackHost(const QString &host);
