#pragma once

#include <QString>

#include <functional>

class QWidget;

// The client's start-up and event loop; main() only calls this.
// Returns -1 when another copy already runs, else the event loop's result.
int runTessaloom(int argc, char *argv[]);

// Qt's own dialogs (file, print, colour) in Chinese, as the rest of the
// program: installs Qt's zh_CN catalogue when the system has it (Debian's
// qttranslations5-l10n). Returns false when it is missing.
bool installQtChineseTranslations();

// Sets the application font and returns the style sheet to apply: the
// first family of the sheet's "*" rule this computer has, named alone in
// both (Microsoft YaHei where installed, else WenQuanYi Micro Hei, ...); the
// whole list when none of them is installed or the rule is not found.
QString applyInterfaceFont(const QString &styleSheet);

// Runs work once: after the window's first paint has been handled, or after
// waitMs without one (a window shown minimised or never exposed gets none).
void runAfterFirstPaint(QWidget *window, int waitMs, std::function<void()> work);
