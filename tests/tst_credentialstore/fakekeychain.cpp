// A keychain module for tests, built like the real one (tess_add_module,
// keychainmodule.h) and loaded through the same loader. It keeps its entries
// in memory and refuses every number ending in "99", as a keychain that
// says no (locked, access denied) would.

#include "platform/keychainmodule.h"

#include <QHash>
#include <QObject>
#include <QTimer>

TESS_MODULE_EXPORT void tessKeychainStartJob(int kind, const QString &service, const QString &key,
    const QString &text, QObject *parent, const KeychainModule::Finished &done)
{
    static QHash<QString, QString> entries;
    const QString entry = service + QLatin1Char('/') + key;
    int result = KeychainModule::Ok;
    QString password, error;
    if (key.endsWith(QLatin1String("99"))) {
        result = KeychainModule::Failed;
        error = QStringLiteral("refused by the keychain");
    } else if (kind == KeychainModule::Write) {
        entries.insert(entry, text);
    } else if (!entries.contains(entry)) {
        result = KeychainModule::EntryNotFound;
        error = QStringLiteral("entry not found");
    } else if (kind == KeychainModule::Read) {
        password = entries.value(entry);
    } else {
        entries.remove(entry);
    }
    // Later, as the real keychain answers.
    QTimer::singleShot(0, parent, [done, result, password, error] { done(result, password, error); });
}
