// Built as the module tess-keychain.so, not into the platform library.

#include "keychainmodule.h"

#include <QDBusConnection>
#include <QObject>

#include <qt5keychain/keychain.h>

namespace {

// Remove has no case of its own: it reaches the default together with any value that is neither
// Write nor Read.
QKeychain::Job *newJob(int kind, const QString &service, QObject *parent)
{
    switch (kind) {
    case KeychainModule::Write:
        return new QKeychain::WritePasswordJob(service, parent);
    case KeychainModule::Read:
        return new QKeychain::ReadPasswordJob(service, parent);
    default:
        return new QKeychain::DeletePasswordJob(service, parent);
    }
}

} // namespace

TESS_MODULE_EXPORT void tessKeychainStartJob(int kind, const QString &service, const QString &key,
    const QString &text, QObject *parent, const KeychainModule::Finished &done)
{
    QKeychain::Job *job = newJob(kind, service, parent);
    // The job frees itself after it has finished, so no pointer to it is kept here.
    job->setAutoDelete(true);
    // Never fall back to a plain-text file: without a keychain nothing is kept.
    job->setInsecureFallback(false);
    job->setKey(key);
    // The cast holds because newJob() made a WritePasswordJob for this same kind.
    if (kind == KeychainModule::Write)
        static_cast<QKeychain::WritePasswordJob *>(job)->setTextData(text);
    // With `parent` as context the connection ends when it is destroyed. `kind` and `done` are
    // captured by value because this function has returned by then.
    QObject::connect(job, &QKeychain::Job::finished, parent, [kind, done](QKeychain::Job *j) {
        int result = j->error() == QKeychain::NoError ? KeychainModule::Ok
            : j->error() == QKeychain::EntryNotFound  ? KeychainModule::EntryNotFound
                                                      : KeychainModule::Failed;
        QString error = result == KeychainModule::Ok ? QString() : j->errorString();
        // Without a session bus QtKeychain only says "Unknown error".
        if (j->error() == QKeychain::NoBackendAvailable
            || (result == KeychainModule::Failed && !QDBusConnection::sessionBus().isConnected())) {
            // Replaces the Failed chosen above; an EntryNotFound stays as it is even without a
            // session bus.
            result = KeychainModule::NoKeychain;
            error = QStringLiteral("no keychain: ") + j->errorString();
        }
        // Only a Read job is a ReadPasswordJob, so `kind` must be tested before the cast.
        const QString password = result == KeychainModule::Ok && kind == KeychainModule::Read
            ? static_cast<QKeychain::ReadPasswordJob *>(j)->textData()
            : QString();
        done(result, password, error);
    });
    job->start();
}
