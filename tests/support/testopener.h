#pragma once

// Window openers for tests. A test that drives a window into another
// feature's window installs the program's opener (TestOpener::installApp(),
// linking tess_app); a test that only checks what a window asked to open
// installs a RecordingOpener, which opens nothing.

#include "app/appwindowopener.h"
#include "common/windowopener.h"

#include <QString>
#include <QStringList>

#include <functional>

// Every call as one line "entry: argument, argument, ... parent class".
// Modal entries answer `accept` (false: the window was closed unchanged);
// makeOrderEditor returns a plain widget unless orderEditor says otherwise.
class RecordingOpener : public WindowOpener
{
public:
    RecordingOpener();
    ~RecordingOpener() override;

    QStringList calls;
    bool accept = false;
    std::function<QWidget *(const QString &mainid, QWidget *parent)> orderEditor;

    void openOrderEditor(const QString &mainid, const QString &mode) override;
    QWidget *makeOrderEditor(const QString &mainid, QWidget *parent) override;
    void openProcessEditor(
        const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent) override;
    bool editProcess(QWidget *parent, const QString &title, bool isEdit, const ProcessFields *preset,
        const RenameHandler &onRename, ProcessFields *result) override;
    bool openCutting(const QString &mainid, const QString &style, const QString &orderNumber, const QString &quantity,
        const QString &ratio, QWidget *parent) override;
    void openBundleProgress(const QString &mainid, const QString &bundle, const QString &style,
        const QString &orderNumber, QWidget *parent) override;
    bool chooseBundles(int total, int printed, int unprinted, const QStringList &checkedIds, bool forCutSheet,
        QWidget *parent, BundleChoice *choice) override;
    void printLabels(const QString &mainid, const BundleChoice *filter, QWidget *parent, QObject *context,
        const std::function<void()> &printed) override;
    void previewCutSheet(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &factory, const QJsonArray &bundles, QWidget *parent) override;
    bool openOrderRegistrations(
        const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent) override;
    bool editRegistration(const QString &id, QWidget *parent) override;
    void showRegistration(const QString &id, QWidget *parent) override;
    void openProcessRegistrations(const QString &mainid, const QString &process, const QString &bundle,
        const QString &style, const QString &orderNumber, QWidget *parent) override;
    void openDashboard(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &quantity, const QString &ratio, QWidget *parent, bool wagesTab) override;
    void showProcessStats(const QString &workerId, const QString &workerName, const QString &start,
        const QString &end, QWidget *parent, Shown how) override;
    void openMessageCentre(QObject *context, const std::function<void()> &closed) override;
    void startScreenCapture() override;
    void openAllStaffExport() override;

private:
    void record(const char *entry, QStringList args, const QObject *parent);
};

namespace TestOpener {
// The program's opener, as main() installs it; only for tests that link
// tess_app (the header names no more than the interface).
inline void installApp()
{
    AppWindowOpener::installApp();
}
// Back to no opener.
inline void uninstall()
{
    WindowOpener::install(nullptr);
}
} // namespace TestOpener
