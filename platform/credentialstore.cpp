#include "credentialstore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt5keychain/keychain.h>

Q_LOGGING_CATEGORY(lcCredentials, "tess.platform.credentials")

namespace {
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

template <typename JobType> static JobType *prepareJob(const QString &phone, QObject *parent)
{
    auto *job = new JobType(KeychainCredentialStore::serviceName(), parent);
    job->setAutoDelete(true);
    // Never fall back to a plain-text file: without a keychain nothing is kept.
    job->setInsecureFallback(false);
    job->setKey(phone);
    return job;
}

void KeychainCredentialStore::store(const QString &phone, const QString &password, Done done)
{
    auto *job = prepareJob<QKeychain::WritePasswordJob>(phone, this);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job *j) {
        const bool ok = j->error() == QKeychain::NoError;
        if (!ok)
            qCWarning(lcCredentials) << "keychain write failed:" << j->errorString();
        if (done)
            done(ok, ok ? QString() : j->errorString());
    });
    job->start();
}

void KeychainCredentialStore::read(const QString &phone, ReadDone done)
{
    auto *job = prepareJob<QKeychain::ReadPasswordJob>(phone, this);
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job *j) {
        auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(j);
        const bool ok = j->error() == QKeychain::NoError;
        if (!ok)
            qCDebug(lcCredentials) << "keychain read failed:" << j->errorString();
        if (done)
            done(ok, ok ? readJob->textData() : QString(), ok ? QString() : j->errorString());
    });
    job->start();
}

void KeychainCredentialStore::remove(const QString &phone, Done done)
{
    auto *job = prepareJob<QKeychain::DeletePasswordJob>(phone, this);
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job *j) {
        // An entry that was never there is as good as removed.
        const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (done)
            done(ok, ok ? QString() : j->errorString());
    });
    job->start();
}

// ---- memory ----

MemoryCredentialStore::MemoryCredentialStore(QObject *parent)
    : CredentialStore(parent)
{
}

static const QString kUnavailable = QStringLiteral("no keychain available");

void MemoryCredentialStore::store(const QString &phone, const QString &password, Done done)
{
    const bool ok = m_available;
    if (ok)
        m_entries.insert(phone, password);
    QTimer::singleShot(0, this, [done, ok] {
        if (done)
            done(ok, ok ? QString() : kUnavailable);
    });
}

void MemoryCredentialStore::read(const QString &phone, ReadDone done)
{
    const bool ok = m_available && m_entries.contains(phone);
    const QString password = ok ? m_entries.value(phone) : QString();
    const QString error = !m_available ? kUnavailable : (ok ? QString() : QStringLiteral("entry not found"));
    QTimer::singleShot(0, this, [done, ok, password, error] {
        if (done)
            done(ok, password, error);
    });
}

void MemoryCredentialStore::remove(const QString &phone, Done done)
{
    const bool ok = m_available;
    if (ok)
        m_entries.remove(phone);
    QTimer::singleShot(0, this, [done, ok] {
        if (done)
            done(ok, ok ? QString() : kUnavailable);
    });
}
