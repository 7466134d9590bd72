#pragma once

// The desktop shortcut of the client. On Windows a .lnk next to the desktop's
// other links; elsewhere a freedesktop entry "<name>.desktop".

#include <QString>

namespace DesktopShortcut {

// Full path of the shortcut file for `name` in `desktopDir`.
QString shortcutPath(const QString &desktopDir, const QString &name);

// The icon `cmake --install` puts beside the program, under the name the
// installed menu entry uses (app/CMakeLists.txt installs both).
constexpr const char *kIconName = "tessaloom";
constexpr const char *kInstalledIcon = "../share/icons/hicolor/128x128/apps/tessaloom.png";

// The icon a shortcut of `executable` names: the installed icon relative to
// the program's folder, as an absolute path (found without an icon theme,
// also in a prefix the desktop does not search), or else kIconName.
QString iconFor(const QString &executable);

// The text of a freedesktop entry that starts `executable`, naming `icon`
// when one is given.
QString desktopEntryText(const QString &name, const QString &executable, const QString &icon = QString());

// Makes the shortcut, naming iconFor(executable), when it is missing; an
// existing one is left as it is.
// False when it could not be made (no desktop folder, not writable).
bool place(const QString &desktopDir, const QString &name, const QString &executable);

// Removes the shortcut when it exists.
void remove(const QString &desktopDir, const QString &name);

} // namespace DesktopShortcut
