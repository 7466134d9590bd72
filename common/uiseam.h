#pragma once

// The one place where the client talks to the person in front of it outside
// its own windows: message boxes, toasts, file dialogs, opening addresses and
// starting other programs. In normal runs every call goes straight through;
// tests switch on test mode, after which nothing modal is shown, every call is
// recorded and questions and file dialogs are answered from queues the test
// filled beforehand.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;
class QRect;

namespace UiSeam {

struct BoxRecord
{
    QString kind; // "information", "question", "toast" or "box" (a box a window built itself)
    QString title; // empty for toasts
    QString text;
    QString informative; // question boxes only
    int icon = 0; // question boxes: 1 information, 2 critical, other none
    int durationMs = 0; // toasts only
};

struct ProcessRecord
{
    QString program;
    QStringList arguments;
    QStringList environment; // variables added to the inherited ones, "NAME=value"
};

// Test mode: on in every test executable, off in the program.
void setTestMode(bool on);
bool testMode();

// What was shown since the last clear, oldest first.
QList<BoxRecord> boxes();
QList<BoxRecord> boxesOfKind(const QString &kind);
void clearRecords();

// Records one box or toast; returns the queued answer for a question box
// (true = "确定") and false when nothing was queued. Called by MessageBoxStyle
// and showToast; windows never call it directly.
bool recordBox(const BoxRecord &record);

// The notes shown under a field that refused a key or a paste
// (showFieldHint), oldest first since the last clear; kept apart from the
// boxes. recordHint is for showFieldHint only.
void recordHint(const QString &text);
QStringList hints();

// Answers for the next question boxes, in order.
void setNextAnswer(bool okClicked);
// Test mode: the next box a window built (MessageBoxStyle::execBox) is
// answered by clicking its button with this text, whatever its role; it
// takes precedence over setNextAnswer. takeNextButton is for execBox.
void setNextButton(const QString &text);
QString takeNextButton();

// File dialogs: in test mode the next queued name is returned (empty = the
// user cancelled) and the request is recorded; otherwise QFileDialog runs.
// `dir` is the suggestion (folder, or folder and file name); without a usable
// folder in it the dialog starts in the home folder, never the working one.
void setNextFileName(const QString &path);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);
QStringList fileDialogCaptions();
// Where each recorded dialog started, in the order of the captions.
QStringList fileDialogStartPaths();

// Opening an address in the desktop's browser (or a folder in the file
// manager). In test mode only recorded.
bool openUrl(const QUrl &url);
QList<QUrl> openedUrls();

// Starting another program detached, with the environment of this one plus
// `environment` ("NAME=value"). In test mode only recorded.
bool startDetached(const QString &program, const QStringList &arguments, const QStringList &environment = {});
QList<ProcessRecord> startedProcesses();

// Test mode: the outcome of the next openUrl or startDetached, in order (the
// desktop has no handler, the program cannot start); true when none is queued.
void setNextLaunchResult(bool ok);

// The picture of the desktop within `area` (the screen-capture lookup). In
// test mode the picture set with setScreenPicture is returned instead (a
// null pixmap when none is set), cut to the area.
QPixmap grabScreen(const QRect &area);
void setScreenPicture(const QPixmap &picture);

} // namespace UiSeam
