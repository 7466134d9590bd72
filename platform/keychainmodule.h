#pragma once

// The one entry of the keychain module (platform/keychainmodule.cpp, built as
// tess-keychain.so): QtKeychain with D-Bus and the libraries behind it are
// loaded when a password is first stored, read or removed, not at start.

#include "lazymodule.h"

#include <QString>

#include <functional>

class QObject;

namespace KeychainModule {

enum Kind { Write, Read, Remove };
// NoKeychain: no keychain service on this desktop (no session bus).
enum Result { Ok, EntryNotFound, Failed, NoKeychain };

// Called once, on the GUI thread, later, never from inside startJob; not at
// all once `parent` is gone. `text` is the password read (Read only).
using Finished = std::function<void(int result, const QString &text, const QString &error)>;

constexpr const char *kModule = "tess-keychain";

} // namespace KeychainModule

// Starts one job on the keychain's `service` for `key` (`text`: the password
// to write). The job is a child of `parent`.
TESS_MODULE_EXPORT void tessKeychainStartJob(int kind, const QString &service, const QString &key,
    const QString &text, QObject *parent, const KeychainModule::Finished &done);
