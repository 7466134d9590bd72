#pragma once

// The desktop shortcut of the client. On Windows a .lnk next to the desktop's
// other links; elsewhere a freedesktop entry "<name>.desktop".

#include <QString>

namespace DesktopShortcut {

// Full path of the shortcut file for `name` in `desktopDir`.
QString shortcutPath(const QString &desktopDir, const QString &name);

// The text of a freedesktop entry that starts `executable`.
QString desktopEntryText(const QString &name, const QString &executable);

// Makes the shortcut when it is missing; an existing one is left as it is.
// False when it could not be made (no desktop folder, not writable).
bool place(const QString &desktopDir, const QString &name, const QString &executable);

// Removes the shortcut when it exists.
void remove(const QString &desktopDir, const QString &name);

} // namespace DesktopShortcut
