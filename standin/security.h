#pragma once

// Secrets at rest: passwords only as salted PBKDF2 of the MD5 text the
// client sends, session tokens only as their SHA-256.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <mutex>

namespace standin {

// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" of the given text.
QString hashPassword(const QString &clientMd5);
bool verifyPassword(const QString &clientMd5, const QString &stored);

// 32 random bytes as 64 hex digits.
QString newSessionToken();
QString sha256Hex(const QString &text);

// A random identifier of 24 hex digits for stored records.
QString newId();

// Compares secrets in a time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

// True for 32 hex digits, the shape of the password texts the client sends.
bool looksLikeMd5(const QString &text);
QString md5Hex(const QString &text);

// Failed logins per phone number: after maxFailures failures within the
// window, that number is refused until a window has passed since the last of
// them, the right password included. Numbers nobody has count alike, so the
// refusal tells nothing about which numbers exist. Thread-safe; checked
// before the (slow) password hash.
class LoginLimiter
{
public:
    explicit LoginLimiter(qint64 windowMs = 60000, int maxFailures = 5);

    bool blocked(const QString &phone);
    void failed(const QString &phone);
    void succeeded(const QString &phone);
    // The clock the window is measured on, in milliseconds; empty: the
    // machine's steady clock. A test hands its own, which moves only when
    // the test moves it.
    void setClock(std::function<qint64()> clock);

private:
    struct Entry
    {
        QVector<qint64> failures; // times of the recent failures, oldest first
        qint64 blockedUntil = 0;
    };
    void prune(qint64 now);
    qint64 now() const; // under m_mutex

    const qint64 m_windowMs;
    const int m_maxFailures;
    std::mutex m_mutex;
    std::function<qint64()> m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace standin
