#include "credentialstore.h"
#include "keychainmodule.h"
#include "lazymodule.h"
#include "testenv.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

// The password must never land in a file, whether or not a keychain runs.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void keychainModuleIsFound();
    void keychainWithoutDaemonFailsCleanly();
    void currentStoreCanBeReplaced();

private:
    static QStringList filesHolding(const QByteArray &secret);
};

QStringList TestCredentialStore::filesHolding(const QByteArray &secret)
{
    QStringList hits;
    QDirIterator it(TestEnv::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            hits.append(file.fileName());
    }
    return hits;
}

// The keychain is loaded on first use: a module the program cannot find
// would leave every user without a remembered login, as quietly as a
// desktop without a keychain does.
void TestCredentialStore::keychainModuleIsFound()
{
    QString error;
    QVERIFY2(resolveModuleFunction(KeychainModule::kModule, KeychainModule::kStartJob, &error), qPrintable(error));
    QVERIFY(!resolveModuleFunction(KeychainModule::kModule, "noSuchFunction", &error));
    QVERIFY(error.contains("noSuchFunction"));
    QVERIFY(!resolveModuleFunction("tess-no-such-module", KeychainModule::kStartJob, &error));
    QVERIFY(!error.isEmpty());
}

void TestCredentialStore::keychainWithoutDaemonFailsCleanly()
{
    KeychainCredentialStore store;
    const QString secret = QStringLiteral("pw-%1").arg(QDateTime::currentMSecsSinceEpoch());

    bool stored = false, storeDone = false;
    store.store("13800000001", secret, [&](bool ok, const QString &) {
        stored = ok;
        storeDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(storeDone, 30000);

    bool readDone = false, readOk = false;
    QString readBack;
    store.read("13800000001", [&](bool ok, const QString &password, const QString &) {
        readOk = ok;
        readBack = password;
        readDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(readDone, 30000);
    QCOMPARE(filesHolding(secret.toUtf8()), QStringList());

    if (stored) {
        // A keychain answered after all: it must hand the password back.
        QVERIFY(readOk);
        QCOMPARE(readBack, secret);
        bool removed = false;
        store.remove("13800000001", [&](bool ok, const QString &) { removed = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(removed, 30000);
    } else {
        QVERIFY(!readOk);
        QVERIFY(readBack.isEmpty());
    }
}

void TestCredentialStore::currentStoreCanBeReplaced()
{
    QVERIFY(qobject_cast<KeychainCredentialStore *>(CredentialStore::current()));
    {
        MemoryCredentialStore memory;
        CredentialStore::setCurrent(&memory);
        QCOMPARE(CredentialStore::current(), &memory);
    }
    // A store that went away is not used any more.
    QVERIFY(qobject_cast<KeychainCredentialStore *>(CredentialStore::current()));
}

TESS_TEST_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
