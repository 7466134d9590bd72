#pragma once

// The real tessaloom-standin for end-to-end tests: started on a free loopback
// port with a fresh temporary database holding the demo data, its clock at
// TestEnv::moment() unless the options say "--now", stopped when the object
// goes away.
//
//     StandinProcess standin;
//     QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
//     serviceBaseUrl = standin.baseUrl();
//     const auto admin = standin.signIn(); // the demo administrator, signed in

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <memory>

class TestServer;

// A blocking JSON POST to 127.0.0.1:port with extra raw headers. Returns the
// reply object; an empty object when the request failed or the reply was no
// JSON object. httpStatus (when given) receives the HTTP status, 0 on failure.
QJsonObject standinPost(int port, const QString &path, const QJsonObject &body,
    const QMap<QString, QString> &headers = {}, int *httpStatus = nullptr);
QJsonObject standinPostRaw(int port, const QString &path, const QByteArray &body,
    const QMap<QString, QString> &headers = {}, int *httpStatus = nullptr);
// The same for any method ("PUT" to the picture store, "GET", "POST"), with
// its body's content type. Returns the reply's body as it came; replyHeaders
// (when given) receives the reply's headers by name as sent.
QByteArray standinSend(int port, const QByteArray &method, const QString &path, const QByteArray &body,
    const QByteArray &contentType, const QMap<QString, QString> &headers = {}, int *httpStatus = nullptr,
    QMap<QString, QString> *replyHeaders = nullptr);
// The password text the client sends: MD5 of the typed text, 32 hex digits.
QString clientPasswordMd5(const QString &typed);
// A blocking GET of a whole URL (a stored picture, a probe). Returns the body;
// httpStatus (when given) receives the HTTP status, 0 on failure or after
// 15 s without an answer.
QByteArray standinGet(const QString &url, int *httpStatus = nullptr);

class StandinProcess
{
public:
    // The demo accounts of "--seed demo".
    static const char *const kAdminPhone; // superadmin of both demo factories
    static const char *const kAdminPassword;
    static const char *const kManagerPhone; // 业务跟单
    static const char *const kCutterPhone; // 裁床
    static const char *const kInitialPhone; // 员工 with the initial password
    static const char *const kInitialPassword;
    static const char *const kStaffPassword; // all other staff
    static const char *const kFactoryName;
    static const char *const kSecondFactoryName;

    // The binary of this build (TESS_STANDIN_BIN, given to every test), with
    // the demo data.
    StandinProcess();
    // extraArgs: more command-line options, such as small time limits.
    explicit StandinProcess(const QString &binary, bool seedDemo = true, const QStringList &extraArgs = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    // Stops the service and starts it again on the same database with these
    // options (such as "--now" and a moment, for a later day); the demo is
    // not made again. Without "--now" its clock goes on from where the
    // stopped one was, never back: the rows written before stay in its
    // past. Returns isRunning().
    bool restart(const QStringList &extraArgs = {});
    // The options that start the service's clock at this local moment.
    static QStringList clockArgs(const QDateTime &moment);

    // Asks the service to stop as a user would (SIGTERM) and waits for it
    // (only a hang ends the wait, after 60 s): its exit code, or -1 when it
    // crashed, hung or was not running.
    int terminate();

    bool isRunning() const;
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString databasePath() const { return m_dbPath; }
    // A read-only connection of its own to that database, opened anew on each
    // call so that nothing of an earlier read is kept.
    QSqlDatabase readDatabase() const;
    // The first column of the first row `sql` (with `binds`) reads from that
    // database; an invalid value, and a warning naming the query, when it
    // fails or finds no row.
    QVariant readValue(const QString &sql, const QVariantList &binds = {}) const;
    // The newest registration of the factory `belongId` a user may still
    // correct (not settled, its order open for registering) with more than
    // `moreThan` pieces, and with a price when `priced`: its _id and num;
    // an empty _id when there is none.
    QPair<QString, int> correctableRegistration(const QString &belongId, int moreThan, bool priced = false) const;
    // The newest order of the factory `belongId` open to every write, with
    // bundles, and without registrations when `withoutRegistrations`: its
    // _id, style and id; empty when there is none.
    QStringList openOrder(const QString &belongId, bool withoutRegistrations) const;
    qint64 processId() const { return m_process.processId(); }

    // A blocking JSON POST. With userId and token it sends the "username" and
    // "password" headers. Returns the reply object; an empty object when the
    // request failed or the reply was no JSON object.
    QJsonObject post(const QString &path, const QJsonObject &body, const QString &userId = QString(),
        const QString &token = QString()) const;

    struct Login
    {
        bool ok = false;
        QString userId; // data._id
        QString token; // data.password: the session token
        QString belongId;
        QJsonObject reply; // the whole reply
    };
    // Logs in as the client does (MD5 of the typed password).
    Login login(const QString &phone = QLatin1String(kAdminPhone),
        const QString &password = QLatin1String(kAdminPassword)) const;
    // login(), then UserStore::current() as the login window leaves it after
    // that reply (Fixtures::logIn); the store is left alone
    // when the login failed. The caller points serviceBaseUrl at the service.
    Login signIn(const QString &phone = QLatin1String(kAdminPhone),
        const QString &password = QLatin1String(kAdminPassword)) const;

private:
    void start(const QString &binary, bool seedDemo, const QStringList &extraArgs);
    void stop();

    // The service's clock: its start moment and when, by the machine's
    // clock, it was handed over (before the service set it, so the
    // service's "now" never runs ahead of clockStart + elapsed).
    QDateTime m_clockStart;
    qint64 m_clockStartedAtMs = 0;

    QString m_binary;
    bool m_seedDemo = true;
    QTemporaryDir m_dir;
    QString m_dbPath;
    // The service goes with the test that started it, even one that
    // crashed: it never runs on beside the rest of the suite.
    class ChildProcess : public QProcess
    {
    protected:
        void setupChildProcess() override;

    private:
        const qint64 m_parent = QCoreApplication::applicationPid();
    };
    ChildProcess m_process;
    int m_port = -1;
    QString m_error;
};

// Puts a new loopback proxy (which can lose answers) in front of a started
// stand-in and signs in as the demo administrator with the super
// administrator's rights. Returns what failed; empty when all is up. The
// caller points serviceBaseUrl at the proxy.
QString signInBehindProxy(
    const StandinProcess &standin, std::unique_ptr<TestServer> &proxy, StandinProcess::Login &login);

#ifdef TESS_STANDIN_BIN
inline StandinProcess::StandinProcess()
    : StandinProcess(QStringLiteral(TESS_STANDIN_BIN))
{
}
#endif
