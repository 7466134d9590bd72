#pragma once

// Where an order's style picture is, as "logo" keeps it. A picture in the
// stand-in's own store ("/<key>.png" at its root) is kept as that path with
// its query ("/<order _id>.png?t=..."), not as a whole address: the same
// database may be served on another port (the installed pair, run.sh's
// TESS_STANDIN_PORT) or reached by another name later, and the picture must
// still show. A reply gives that path at the address the caller reached the
// stand-in on. Any other address (an outside store) is kept and given back
// exactly as it was sent. Databases from before keep whole loopback
// addresses of their own store's objects; a migration of the ordersubmit
// module turns those into paths once.

#include <QString>

#include <functional>

namespace standin {

// The request's "Host" ("127.0.0.1:8260") when it names a plain host and
// port, else empty.
QString servedAt(const std::function<QString(const char *)> &header);

// What "logo" keeps of an address a caller sent: the own store's path when
// the address is an object of this store as the caller reached it
// ("http://" + servedAt + "/<key>.png", any query), else the address as sent.
QString storedPictureAddress(const QString &address, const QString &servedAt);

// What a reply gives of a kept "logo": an own store's path at servedAt
// (kept as it is when servedAt is empty), anything else as kept.
QString shownPictureAddress(const QString &stored, const QString &servedAt);

} // namespace standin
