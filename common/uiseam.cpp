#include "uiseam.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QQueue>
#include <QRect>
#include <QScreen>

namespace UiSeam {
namespace {

struct State
{
    QMutex mutex;
    bool testMode = false;
    QList<BoxRecord> boxes;
    QStringList hints;
    QQueue<bool> answers;
    QQueue<QString> buttonTexts; // test mode: buttons to click in the next boxes a window built
    QQueue<QString> fileNames;
    QStringList fileCaptions;
    QStringList fileStartPaths;
    QList<QUrl> urls;
    QList<ProcessRecord> processes;
    QPixmap screen; // test mode: the desktop's picture
    QQueue<bool> launchResults; // test mode: outcomes of the next openUrl / startDetached
};

// Test mode: the queued outcome of the next launch, true when none is queued.
bool takeLaunchResult(State &s)
{
    return s.launchResults.isEmpty() ? true : s.launchResults.dequeue();
}

State &state()
{
    static State s;
    return s;
}

QString takeFileName(const QString &caption, const QString &startPath)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.fileCaptions << caption;
    s.fileStartPaths << startPath;
    return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
}

// A file dialog never starts in the working folder (under the start script
// that is the source checkout): a suggestion without a usable folder (none
// remembered yet, or one removed since) is placed in the home folder.
QString startPathOf(const QString &suggested)
{
    const QString home = QDir::homePath();
    if (suggested.isEmpty())
        return home;
    const QFileInfo info(suggested);
    if (info.isAbsolute() && info.isDir() && !info.isRoot())
        return QDir::cleanPath(suggested);
    const QString folder = info.isAbsolute() ? info.absolutePath() : QString();
    const QFileInfo folderInfo(folder);
    if (!folder.isEmpty() && folderInfo.isDir() && !folderInfo.isRoot())
        return suggested;
    return info.fileName().isEmpty() ? home : QDir(home).filePath(info.fileName());
}

QString startFolderOf(const QString &suggested)
{
    const QFileInfo info(suggested);
    if (info.isAbsolute() && info.isDir() && !info.isRoot())
        return QDir::cleanPath(suggested);
    return QDir::homePath();
}

} // namespace

void setTestMode(bool on)
{
    QMutexLocker lock(&state().mutex);
    state().testMode = on;
}

bool testMode()
{
    QMutexLocker lock(&state().mutex);
    return state().testMode;
}

QList<BoxRecord> boxes()
{
    QMutexLocker lock(&state().mutex);
    return state().boxes;
}

QList<BoxRecord> boxesOfKind(const QString &kind)
{
    QList<BoxRecord> out;
    for (const BoxRecord &b : boxes()) {
        if (b.kind == kind)
            out << b;
    }
    return out;
}

void clearRecords()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.boxes.clear();
    s.hints.clear();
    s.answers.clear();
    s.buttonTexts.clear();
    s.fileNames.clear();
    s.fileCaptions.clear();
    s.fileStartPaths.clear();
    s.urls.clear();
    s.processes.clear();
    s.launchResults.clear();
}

bool recordBox(const BoxRecord &record)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Outside tests nothing is kept: a day's work shows thousands of toasts.
    if (!s.testMode)
        return false;
    s.boxes << record;
    const bool answered = record.kind == QLatin1String("question") || record.kind == QLatin1String("box");
    if (answered && !s.answers.isEmpty())
        return s.answers.dequeue();
    return false;
}

void recordHint(const QString &text)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.testMode)
        s.hints << text;
}

QStringList hints()
{
    QMutexLocker lock(&state().mutex);
    return state().hints;
}

void setNextAnswer(bool okClicked)
{
    QMutexLocker lock(&state().mutex);
    state().answers.enqueue(okClicked);
}

void setNextButton(const QString &text)
{
    QMutexLocker lock(&state().mutex);
    state().buttonTexts.enqueue(text);
}

QString takeNextButton()
{
    QMutexLocker lock(&state().mutex);
    return state().buttonTexts.isEmpty() ? QString() : state().buttonTexts.dequeue();
}

void setNextFileName(const QString &path)
{
    QMutexLocker lock(&state().mutex);
    state().fileNames.enqueue(path);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString start = startPathOf(dir);
    if (testMode())
        return takeFileName(caption, start);
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString start = startPathOf(dir);
    if (testMode())
        return takeFileName(caption, start);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString start = startPathOf(dir);
    if (testMode()) {
        const QString name = takeFileName(caption, start);
        return name.isEmpty() ? QStringList() : name.split(QLatin1Char('\n'));
    }
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    const QString start = startFolderOf(dir);
    if (testMode())
        return takeFileName(caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QStringList fileDialogCaptions()
{
    QMutexLocker lock(&state().mutex);
    return state().fileCaptions;
}

QStringList fileDialogStartPaths()
{
    QMutexLocker lock(&state().mutex);
    return state().fileStartPaths;
}

bool openUrl(const QUrl &url)
{
    {
        QMutexLocker lock(&state().mutex);
        state().urls << url;
        if (state().testMode)
            return takeLaunchResult(state());
    }
    return QDesktopServices::openUrl(url);
}

QList<QUrl> openedUrls()
{
    QMutexLocker lock(&state().mutex);
    return state().urls;
}

bool startDetached(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    {
        QMutexLocker lock(&state().mutex);
        state().processes << ProcessRecord { program, arguments, environment };
        if (state().testMode)
            return takeLaunchResult(state());
    }
    if (environment.isEmpty())
        return QProcess::startDetached(program, arguments);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    return process.startDetached();
}

QList<ProcessRecord> startedProcesses()
{
    QMutexLocker lock(&state().mutex);
    return state().processes;
}

void setNextLaunchResult(bool ok)
{
    QMutexLocker lock(&state().mutex);
    state().launchResults.enqueue(ok);
}

QPixmap grabScreen(const QRect &area)
{
    if (testMode()) {
        QMutexLocker lock(&state().mutex);
        return state().screen.isNull() ? QPixmap() : state().screen.copy(area);
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : QPixmap();
}

void setScreenPicture(const QPixmap &picture)
{
    QMutexLocker lock(&state().mutex);
    state().screen = picture;
}

} // namespace UiSeam
