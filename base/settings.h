#pragma once

// The per-user INI settings file. Each function opens the file, does one thing
// and closes it again, so a change is on disk when the call returns.

#include <QString>
#include <QStringList>
#include <QVariant>

extern QString settingsFilePath;
// The folder of the file the settings go to: the prepared one's, or before
// prepareSettingsFile has run, the one it will prepare (never the working
// folder).
QString settingsFolder();

QString GetInidate(const QString &key);
QVariant GetInidateVariant(const QString &key);
bool IsInidateEmpty(const QString &key);
void SetInidate(const QString &key, const QString &value);
void SetInidate(const QString &key, const QVariant &value);
// Keeps SetInidate("KEY", "text") unambiguous between the two above.
void SetInidate(const QString &key, const char *value);
// Removes the key (a group: every key under it).
void RemoveInidate(const QString &key);

// Both steps below, one after the other.
void IniSettingFlie();
// Sets `settingsFilePath`; nothing is written or created (the folder and the
// file are made private, 0700 and 0600, before the first write).
void prepareSettingsFile();
// The first start's defaults, where they are missing, in one write (the
// write locks and syncs the file: the start-up does it after the login
// window's first paint, as nothing before it reads these keys).
void writeFirstRunDefaults();
void createDesktopShortcut(const QString &name);

// The recent-order list (MYLIST/SELFSELECT).
void AddStockNumToFile(const QString &id);
void DeleteStockNumToFile(const QString &id);
QString GetStockNumList();
