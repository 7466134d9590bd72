#pragma once

// Secrets at rest: passwords only as salted PBKDF2 of the MD5 text the
// client sends, session tokens only as their SHA-256.

#include <QByteArray>
#include <QString>

namespace standin {

// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" of the given text.
QString hashPassword(const QString &clientMd5);
bool verifyPassword(const QString &clientMd5, const QString &stored);

// 32 random bytes as 64 hex digits.
QString newSessionToken();
QString sha256Hex(const QString &text);

// A random identifier of 24 hex digits for stored records.
QString newId();

// True for 32 hex digits, the shape of the password texts the client sends.
bool looksLikeMd5(const QString &text);
QString md5Hex(const QString &text);

} // namespace standin
