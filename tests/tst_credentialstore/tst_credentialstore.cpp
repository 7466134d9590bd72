#include "credentialstore.h"
#include "keychainmodule.h"
#include "lazymodule.h"
#include "testenv.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

// The keychain store drives a fake keychain module (fakekeychain.cpp) through
// the module loader: each outcome of the keychain is one definite row, and
// the password never lands in a file. The test harness gives no session bus,
// so nothing here reaches the desktop's real keychain.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void keychainOutcomes_data();
    void keychainOutcomes();
    void brokenModuleSaysWhatDoesNotWork_data();
    void brokenModuleSaysWhatDoesNotWork();
    void childStoresWithBrokenModule();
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

void TestCredentialStore::keychainOutcomes_data()
{
    QTest::addColumn<QString>("stored"); // written first, when not empty
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("stored") << QString() << "store" << "13800000001" << true << QString();
    QTest::newRow("read back") << "pw-two" << "read" << "13800000002" << true << "pw-two";
    QTest::newRow("missing") << QString() << "read" << "13800000003" << false << QString();
    QTest::newRow("removed, then missing") << "pw-four" << "remove then read" << "13800000004" << false
                                           << QString();
    QTest::newRow("never stored, removed") << QString() << "remove" << "13800000005" << true << QString();
    QTest::newRow("refused write") << QString() << "store" << "13800000099" << false << QString();
    QTest::newRow("refused read") << QString() << "read" << "13800000199" << false << QString();
}

void TestCredentialStore::keychainOutcomes()
{
    QFETCH(QString, stored);
    QFETCH(QString, action);
    QFETCH(QString, phone);
    QFETCH(bool, ok);
    QFETCH(QString, readBack);

    KeychainCredentialStore store;
    const QString secret = QStringLiteral("secret-") + phone;
    bool done = false, result = !ok;
    QString password = QStringLiteral("untouched");
    auto finish = [&](bool success, const QString &) {
        result = success;
        done = true;
    };
    auto finishRead = [&](bool success, const QString &text, const QString &) {
        result = success;
        password = text;
        done = true;
    };
    if (!stored.isEmpty()) {
        bool written = false;
        store.store(phone, stored, [&](bool success, const QString &) { written = success; });
        QTRY_VERIFY(written);
    }
    if (action == QLatin1String("store")) {
        store.store(phone, secret, finish);
        QVERIFY(!done); // answers later, never from inside the call
    } else if (action == QLatin1String("read")) {
        store.read(phone, finishRead);
    } else if (action == QLatin1String("remove")) {
        store.remove(phone, finish);
    } else {
        bool removed = false;
        store.remove(phone, [&](bool success, const QString &) { removed = success; });
        QTRY_VERIFY(removed);
        store.read(phone, finishRead);
    }
    QTRY_VERIFY(done);
    QCOMPARE(result, ok);
    if (action.endsWith(QLatin1String("read")))
        QCOMPARE(password, readBack);
    QCOMPARE(filesHolding(secret.toUtf8()), QStringList());
    // A keychain that answers, even with no, is a working installation.
    QCOMPARE(store.notWorkingText(), QString());
}

void TestCredentialStore::brokenModuleSaysWhatDoesNotWork_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("logged");
    QTest::newRow("missing") << "nomodules" << "tess-keychain.so";
    QTest::newRow("of another build") << "otherbuild" << "comes from another build";
}

// The loader keeps what it loaded for the run, so each broken module is
// tried by a child run of this program with its own module folder.
void TestCredentialStore::brokenModuleSaysWhatDoesNotWork()
{
    QFETCH(QString, folder);
    QFETCH(QString, logged);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake modules are built beside this program.
    env.insert(QStringLiteral("TESS_MODULE_DIR"), QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder);
    env.insert(QStringLiteral("TESS_BROKEN_MODULE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("childStoresWithBrokenModule") });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestCredentialStore::childStoresWithBrokenModule()"), output.constData());
    // The reason, with the file, is for the log only.
    QVERIFY2(output.contains(logged.toUtf8()), output.constData());
}

void TestCredentialStore::childStoresWithBrokenModule()
{
    if (qEnvironmentVariableIsEmpty("TESS_BROKEN_MODULE_CHILD"))
        QSKIP("run by brokenModuleSaysWhatDoesNotWork in a process of its own");
    KeychainCredentialStore store;
    QCOMPARE(store.notWorkingText(), QString()); // nothing tried yet
    bool done = false, result = true;
    store.store(QStringLiteral("13800000001"), QStringLiteral("secret-pw"), [&](bool success, const QString &) {
        result = success;
        done = true;
    });
    QVERIFY(!done);
    QTRY_VERIFY(done);
    QVERIFY(!result);
    const QString told = store.notWorkingText();
    QVERIFY2(told.contains(QStringLiteral("无法记住登录密码")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("重新安装")), qPrintable(told));
    QVERIFY2(!told.contains(QLatin1Char('/')) && !told.contains(QStringLiteral("网络")), qPrintable(told));
    QCOMPARE(filesHolding("secret-pw"), QStringList());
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
