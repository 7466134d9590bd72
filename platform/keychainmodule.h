#pragma once

// The one entry of the keychain module (platform/keychainmodule.cpp, built as
// tess-keychain.so): QtKeychain with D-Bus and the libraries behind it are
// loaded when a password is first stored, read or removed, not at start.

#include <QString>

#include <functional>

class QObject;

namespace KeychainModule {

enum Kind { Write, Read, Remove };
enum Result { Ok, EntryNotFound, Failed };

// Called once, on the GUI thread, later, never from inside startJob; not at
// all once `parent` is gone. `text` is the password read (Read only).
using Finished = std::function<void(int result, const QString &text, const QString &error)>;

// Starts one job on the keychain's `service` for `key` (`text`: the password
// to write). The job is a child of `parent`.
using StartJob = void (*)(
    int kind, const QString &service, const QString &key, const QString &text, QObject *parent, const Finished &done);

constexpr const char *kModule = "tess-keychain";
constexpr const char *kStartJob = "tessKeychainStartJob";

} // namespace KeychainModule
