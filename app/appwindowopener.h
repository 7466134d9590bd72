/*
 * Overrides the window requests of WindowOpener and keeps no data members of its own, so one
 * shared object can serve the whole program. What a window needs, such as ids, order texts and the
 * parent, is passed with the call. Entries that return a bool answer once their dialog is closed;
 * those that take a std::function report back later.
 */
#pragma once

// The program's window opener: every entry builds the real window of its
// feature. main() installs one before the first window is built.

#include "common/windowopener.h"

class AppWindowOpener : public WindowOpener
{
public:
    // The program's one opener, installed; for main() and for tests that
    // drive windows into other features' windows.
    static AppWindowOpener *installApp();

    void openOrderEditor(const QString &mainid, const QString &mode) override;
    // The caller shows the widget and, when parent is null, also owns it.
    QWidget *makeOrderEditor(const QString &mainid, QWidget *parent) override;
    void openProcessEditor(
        const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent) override;
    // preset may be null and onRename empty; result is required and is written on accept alone.
    bool editProcess(QWidget *parent, const QString &title, bool isEdit, const ProcessFields *preset,
        const RenameHandler &onRename, ProcessFields *result) override;
    bool openCutting(const QString &mainid, const QString &style, const QString &orderNumber, const QString &quantity,
        const QString &ratio, QWidget *parent) override;
    void openBundleProgress(const QString &mainid, const QString &bundle, const QString &style,
        const QString &orderNumber, QWidget *parent) override;
    bool chooseBundles(int total, int printed, int unprinted, const QStringList &checkedIds, bool forCutSheet,
        QWidget *parent, BundleChoice *choice) override;
    // printed is called back only if context is given too; filter may be null.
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
    // how decides whether the call blocks: Shown::Modal does, the others return at once.
    void showProcessStats(const QString &workerId, const QString &workerName, const QString &start,
        const QString &end, QWidget *parent, Shown how) override;
    // closed runs when the window is destroyed, provided context is still alive.
    void openMessageCentre(QObject *context, const std::function<void()> &closed) override;
    void startScreenCapture() override;
    void openAllStaffExport() override;
};
