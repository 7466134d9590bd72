/*
 * Passwords are stored, read and removed by phone number, either through a keychain module or in a
 * hash in memory. Callers get a store from current() and pass a callback. The keychain methods
 * each wrap that callback in a lambda that turns the module's result code into ok and error, then
 * hand it to startJob(), which loads the module and forwards the job. The memory methods settle
 * the result during the call and deliver it through a zero timer.
 */
#include "credentialstore.h"

#include "lazymodule.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCredentials, "tess.platform.credentials")

namespace {
// Becomes null by itself when the chosen store is destroyed, so current() then falls back to the
// keychain store instead of returning a dangling pointer.
QPointer<CredentialStore> s_current;
KeychainCredentialStore *s_default = nullptr;
} // namespace

CredentialStore::CredentialStore(QObject *parent)
    : QObject(parent)
{
}

CredentialStore::~CredentialStore() = default;

CredentialStore *CredentialStore::current()
{
    if (s_current)
        return s_current;
    if (!s_default)
        s_default = new KeychainCredentialStore(); // lives until the process ends
    return s_default;
}

void CredentialStore::setCurrent(CredentialStore *store)
{
    // Passing null brings back the keychain default; the previous store is not deleted here.
    s_current = store;
}

// ---- keychain ----

KeychainCredentialStore::KeychainCredentialStore(QObject *parent)
    : CredentialStore(parent)
{
}

QString KeychainCredentialStore::serviceName()
{
    return QStringLiteral("Tessaloom");
}

QString KeychainCredentialStore::s_moduleError;

QString KeychainCredentialStore::notWorkingText() const
{
    // Stays empty until a job has tried to load the module, so asking before the first job reports
    // no problem.
    if (s_moduleError.isEmpty())
        return QString();
    return QStringLiteral("无法记住登录密码：Tessaloom 保存密码的组件缺失或不完整，下次启动需要重新输入密码。"
                          "请重新安装 Tessaloom。");
}

void KeychainCredentialStore::startJob(
    int kind, const QString &phone, const QString &text, const KeychainModule::Finished &done)
{
    // The module (QtKeychain, D-Bus) is loaded on the first job of the run.
    static QString moduleError;
    // Being static, this is initialised once: after a failed load every later job takes the branch
    // below, with no second attempt in this run.
    static const auto start = TESS_MODULE_FUNCTION(KeychainModule::kModule, tessKeychainStartJob, &moduleError);
    if (!start) {
        s_moduleError = moduleError;
        qCWarning(lcCredentials).noquote() << "keychain module not loaded:" << moduleError;
        // The callback is captured by copy because the reference may be gone when the timer fires.
        // With this as context, it is dropped if the store is destroyed first.
        QTimer::singleShot(0, this, [done] {
            done(KeychainModule::Failed, QString(), QStringLiteral("keychain module not loaded"));
        });
        return;
    }
    start(kind, serviceName(), phone, text, this, done);
}

void KeychainCredentialStore::store(const QString &phone, const QString &password, Done done)
{
    startJob(KeychainModule::Write, phone, password, [done](int result, const QString &, const QString &error) {
        const bool ok = result == KeychainModule::Ok;
        if (!ok)
            qCWarning(lcCredentials) << "keychain write failed:" << error;
        // The callback may be left out, and calling an empty std::function would throw.
        if (done)
            done(ok, ok ? QString() : error);
    });
}

void KeychainCredentialStore::read(const QString &phone, ReadDone done)
{
    startJob(KeychainModule::Read, phone, QString(), [done](int result, const QString &password, const QString &error) {
        const bool ok = result == KeychainModule::Ok;
        if (!ok)
            qCDebug(lcCredentials) << "keychain read failed:" << error;
        if (done)
            done(ok, ok ? password : QString(), ok ? QString() : error);
    });
}

void KeychainCredentialStore::remove(const QString &phone, Done done)
{
    startJob(KeychainModule::Remove, phone, QString(), [done](int result, const QString &, const QString &error) {
        // An entry that was never there is as good as removed.
        const bool ok = result == KeychainModule::Ok || result == KeychainModule::EntryNotFound;
        if (done)
            done(ok, ok ? QString() : error);
    });
}

// ---- memory ----

MemoryCredentialStore::MemoryCredentialStore(QObject *parent)
    : CredentialStore(parent)
{
}

static const QString kUnavailable = QStringLiteral("no keychain available");

void MemoryCredentialStore::store(const QString &phone, const QString &password, Done done)
{
    const bool ok = m_available && m_notWorking.isEmpty();
    if (ok)
        m_entries.insert(phone, password);
    // The outcome is already fixed here: a setAvailable(false) made before the timer fires does
    // not change it.
    QTimer::singleShot(0, this, [done, ok] {
        if (done)
            done(ok, ok ? QString() : kUnavailable);
    });
}

void MemoryCredentialStore::read(const QString &phone, ReadDone done)
{
    const bool ok = m_available && m_notWorking.isEmpty() && m_entries.contains(phone);
    const QString password = ok ? m_entries.value(phone) : QString();
    // Unavailability wins over a missing entry: with the store unavailable, even a known phone
    // gives kUnavailable, while an available store without that phone gives "entry not found".
    const QString error = !m_available || !m_notWorking.isEmpty() ? kUnavailable
        : ok                                                    ? QString()
                                                                : QStringLiteral("entry not found");
    QTimer::singleShot(0, this, [done, ok, password, error] {
        if (done)
            done(ok, password, error);
    });
}

void MemoryCredentialStore::remove(const QString &phone, Done done)
{
    const bool ok = m_available && m_notWorking.isEmpty();
    if (ok)
        m_entries.remove(phone);
    QTimer::singleShot(0, this, [done, ok] {
        if (done)
            done(ok, ok ? QString() : kUnavailable);
    });
}
