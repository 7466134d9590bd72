#pragma once

// Where the remembered login password is kept: never the settings file or the
// log. The program uses the desktop's keychain; tests use the in-memory store.
// All operations answer through a callback on the GUI thread, later, never
// from inside the call, so callers see the same order of events with both.

#include "keychainmodule.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class CredentialStore : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(bool ok, const QString &error)>;
    using ReadDone = std::function<void(bool ok, const QString &password, const QString &error)>;

    explicit CredentialStore(QObject *parent = nullptr);
    ~CredentialStore() override;

    // The password remembered for a mobile number. A failed read (no
    // keychain, no entry) gives ok false and an empty password.
    virtual void store(const QString &phone, const QString &password, Done done = {}) = 0;
    virtual void read(const QString &phone, ReadDone done) = 0;
    virtual void remove(const QString &phone, Done done = {}) = 0;

    // The store the program uses. Start-up (or a test) chooses it; when
    // nobody did, the keychain store is created on first use. The store
    // passed in is owned by the caller.
    static CredentialStore *current();
    static void setCurrent(CredentialStore *store);

    // Why this store cannot work at all in this installation, for the
    // user (what does not work and what to do); empty when it can. A
    // desktop without a keychain is no such case: there nothing is kept,
    // as the user expects of it.
    virtual QString notWorkingText() const { return QString(); }
};

// The desktop keychain through QtKeychain, service name "Tessaloom". Without
// a keychain every job fails and nothing is written anywhere else. QtKeychain
// sits in a module of ours loaded on the first job (keychainmodule.h); a
// missing module fails every job in the same way.
class KeychainCredentialStore : public CredentialStore
{
    Q_OBJECT

public:
    explicit KeychainCredentialStore(QObject *parent = nullptr);

    void store(const QString &phone, const QString &password, Done done = {}) override;
    void read(const QString &phone, ReadDone done) override;
    void remove(const QString &phone, Done done = {}) override;

    static QString serviceName();
    QString notWorkingText() const override;

private:
    static QString s_moduleError; // why the module was refused, once tried
    void startJob(int kind, const QString &phone, const QString &text, const KeychainModule::Finished &done);
};

// Keeps passwords in memory only; can act as an absent keychain.
class MemoryCredentialStore : public CredentialStore
{
    Q_OBJECT

public:
    explicit MemoryCredentialStore(QObject *parent = nullptr);

    void store(const QString &phone, const QString &password, Done done = {}) override;
    void read(const QString &phone, ReadDone done) override;
    void remove(const QString &phone, Done done = {}) override;

    // false: every operation fails as when no keychain is running.
    void setAvailable(bool available) { m_available = available; }
    // Not empty: every operation fails as a keychain store whose module
    // could not load, and notWorkingText() says this.
    void setNotWorking(const QString &text) { m_notWorking = text; }
    QString notWorkingText() const override { return m_notWorking; }
    QHash<QString, QString> entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QHash<QString, QString> m_entries;
    bool m_available = true;
    QString m_notWorking;
};
