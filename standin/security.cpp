/*
 * Derives and checks password hashes, makes random tokens and ids, and counts failed logins per
 * phone number. hashPassword and verifyPassword share one derivation, and the stored text carries
 * its own iteration count and salt, so checking needs nothing but that text. The limiter's
 * entries, guarded by one mutex, change only through failed and succeeded; blocked just reads
 * them, so the caller has to report each outcome.
 */
#include "security.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace standin {

namespace {
// Used for new hashes only: verifyPassword takes the count from the stored text, so changing this
// leaves existing hashes valid.
constexpr int kIterations = 12000;
// Not kept in the stored text: with another length, existing keys would differ in size from the
// derived one and stop matching.
constexpr int kKeyLength = 32;

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(gen->bounded(256));
    return bytes;
}

QByteArray derive(const QString &clientMd5, const QByteArray &salt, int iterations)
{
    // Lower-casing makes the hex digits' case irrelevant, both when hashing and when verifying.
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, clientMd5.toLower().toUtf8(), salt, iterations, kKeyLength);
}

} // namespace

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered with OR and the loop has no early exit, so its length depends on
    // the size alone.
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString hashPassword(const QString &clientMd5)
{
    const QByteArray salt = randomBytes(16);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(clientMd5, salt, kIterations).toHex()));
}

bool verifyPassword(const QString &clientMd5, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
    const QByteArray key = QByteArray::fromHex(parts.at(3).toLatin1());
    return constantTimeEquals(derive(clientMd5, salt, iterations), key);
}

QString newSessionToken()
{
    return QString::fromLatin1(randomBytes(32).toHex());
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newId()
{
    return QString::fromLatin1(randomBytes(12).toHex());
}

bool looksLikeMd5(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return re.match(text).hasMatch();
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

namespace {
qint64 nowMs()
{
    // Started once, on the first call, so times count from there and only their differences mean
    // anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
constexpr int kPruneAbove = 10000;
} // namespace

LoginLimiter::LoginLimiter(qint64 windowMs, int maxFailures)
    : m_windowMs(qMax<qint64>(1, windowMs))
    , m_maxFailures(qMax(1, maxFailures))
{
}

bool LoginLimiter::blocked(const QString &phone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The local hides the method of the same name, hence this->.
    const qint64 now = this->now();
    const auto it = m_entries.constFind(phone);
    return it != m_entries.cend() && it->blockedUntil > now;
}

void LoginLimiter::failed(const QString &phone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 now = this->now();
    // Pruning comes before the reference below is taken, since erasing could invalidate it.
    if (m_entries.size() > kPruneAbove)
        prune(now);
    Entry &e = m_entries[phone];
    // With a window of 60000 and now at 100000, a failure at 40000 is dropped and one at 40001
    // still counts.
    while (!e.failures.isEmpty() && e.failures.first() <= now - m_windowMs)
        e.failures.removeFirst();
    e.failures.append(now);
    // With a limit of 5, the fifth failure at 40000 blocks until 100000; the cleared list makes
    // counting start afresh.
    if (e.failures.size() >= m_maxFailures) {
        e.blockedUntil = now + m_windowMs;
        e.failures.clear();
    }
}

void LoginLimiter::succeeded(const QString &phone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.remove(phone);
}

void LoginLimiter::setClock(std::function<qint64()> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

qint64 LoginLimiter::now() const
{
    return m_clock ? m_clock() : nowMs();
}

// Entries that neither block nor hold a failure of the window any more.
void LoginLimiter::prune(qint64 now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Failures are appended in time order, so once the last has left the window, all have.
        const bool stale
            = it->blockedUntil <= now && (it->failures.isEmpty() || it->failures.last() <= now - m_windowMs);
        if (stale)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace standin
