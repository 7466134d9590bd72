#pragma once

// How a window of one feature opens a window of another. The feature folders
// never include one another's headers: they ask the one installed opener,
// which the program (app/appwindowopener.h) implements with the real windows.
// An entry is one window as its callers need it: modal entries return once
// the window closed and say what it changed; the others return at once.
//
// Add an entry when a window must open a window of another feature; a
// window of its own feature it builds itself.
//
// Without an installed opener every entry writes a log line and does nothing
// (tests that only look at one window); main() and every test that drives a
// window into another feature's window install one first.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

class WindowOpener
{
public:
    // How a window that does not hold its caller is shown.
    enum class Shown {
        Modal, // exec(): returns when the window closed
        WindowModal, // open(): blocks its parent window, returns at once
        Modeless, // show()
    };

    // The bundles a print or cut sheet covers: "all", "unprinted", "range"
    // (from..to, bundle numbers) or "selected" (record ids).
    struct BundleChoice
    {
        QString type;
        QStringList ids;
        int from = 0;
        int to = 0;
    };

    // One process as the process dialog shows it, all as typed.
    struct ProcessFields
    {
        QString name;
        QString measure;
        QString price;
        QString isBundle;
        QString limitType;
        QString autoNum;
        QString showAllBundle;
        QString hidePrice;
        QString secondPrice;
        QString content;
        QJsonArray multiPrices;
    };
    using RenameHandler = std::function<void(const QString &oldName, const QString &newName)>;

    virtual ~WindowOpener();

    // The opener every window uses; install(nullptr) goes back to none. The
    // caller keeps ownership.
    static void install(WindowOpener *opener);
    // Never null: with none installed, one that only logs.
    static WindowOpener *instance();
    static bool installed();

    // --- orders
    // The order form ("edit" or "add" mode, as a copy), on its own; it
    // deletes itself when closed.
    virtual void openOrderEditor(const QString &mainid, const QString &mode) = 0;
    // The order form in edit mode as a child of parent, for a caller that
    // hosts it; it deletes itself once its work ends. Null without one.
    virtual QWidget *makeOrderEditor(const QString &mainid, QWidget *parent) = 0;

    // --- processes
    // The process editor of one order, modal.
    virtual void openProcessEditor(
        const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
        = 0;
    // The dialog that defines one process, modal. preset (may be null) fills
    // it; isEdit is the dialog's edit form; with onRename it offers "改名"
    // and reports each rename while open. True and *result when accepted.
    virtual bool editProcess(QWidget *parent, const QString &title, bool isEdit, const ProcessFields *preset,
        const RenameHandler &onRename, ProcessFields *result)
        = 0;

    // --- cutting
    // The cutting form of one order, modal; puts the order first on the
    // recent list. True when it closed with other cutting figures.
    virtual bool openCutting(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &quantity, const QString &ratio, QWidget *parent)
        = 0;
    // The progress of one bundle, modal.
    virtual void openBundleProgress(const QString &mainid, const QString &bundle, const QString &style,
        const QString &orderNumber, QWidget *parent)
        = 0;

    // --- printing
    // Which bundles get labels (or, forCutSheet, go on the cut sheet);
    // checkedIds are the rows checked on the caller's page. Modal; true and
    // *choice when accepted.
    virtual bool chooseBundles(int total, int printed, int unprinted, const QStringList &checkedIds,
        bool forCutSheet, QWidget *parent, BundleChoice *choice)
        = 0;
    // Label printing of one order (the bundles of filter, all without one);
    // the window manages itself. printed runs, while context lives, each
    // time the service took printed labels, or may have (its answer lost).
    virtual void printLabels(const QString &mainid, const BundleChoice *filter, QWidget *parent, QObject *context,
        const std::function<void()> &printed)
        = 0;
    // The cut sheet preview of the bundles read for it.
    virtual void previewCutSheet(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &factory, const QJsonArray &bundles, QWidget *parent)
        = 0;

    // --- registrations
    // The registrations of an order, modal. True when they changed.
    virtual bool openOrderRegistrations(
        const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
        = 0;
    // The correction of one registration, modal. True when saved.
    virtual bool editRegistration(const QString &id, QWidget *parent) = 0;
    // The details of one registration, modal.
    virtual void showRegistration(const QString &id, QWidget *parent) = 0;
    // The registrations of one process of an order, of one bundle or "全部".
    virtual void openProcessRegistrations(const QString &mainid, const QString &process, const QString &bundle,
        const QString &style, const QString &orderNumber, QWidget *parent)
        = 0;

    // --- progress
    // The dashboard of one order, modal; wagesTab opens it at the wage summary.
    virtual void openDashboard(const QString &mainid, const QString &style, const QString &orderNumber,
        const QString &quantity, const QString &ratio, QWidget *parent, bool wagesTab = false)
        = 0;
    // One worker's process statistics over a period (yyyy-MM-dd).
    virtual void showProcessStats(const QString &workerId, const QString &workerName, const QString &start,
        const QString &end, QWidget *parent, Shown how)
        = 0;

    // --- messages
    // The message centre; closed runs, while context lives, once it closed.
    virtual void openMessageCentre(QObject *context, const std::function<void()> &closed) = 0;
    // The screen capture that reads a QR code.
    virtual void startScreenCapture() = 0;

    // --- wages
    // The one all-staff registration export window, raised.
    virtual void openAllStaffExport() = 0;
};
