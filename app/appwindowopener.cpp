/*
 * Turns a request from one feature into a window of another, so callers need the WindowOpener
 * interface and not the window classes. Two patterns recur. A blocking dialog lives on the stack,
 * runs exec() and is asked for its result before it goes out of scope. A window that outlives the
 * call is created with new and ends through WA_DeleteOnClose or its parent. Answers come back as a
 * bool, through an out pointer or through a callback.
 */
#include "appwindowopener.h"

#include "cutting/bundleprogressdialog.h"
#include "cutting/cutform.h"
#include "messages/messageform.h"
#include "messages/screenwidget.h"
#include "orders/neworderform.h"
#include "printing/cutsheetprint.h"
#include "printing/labelprintchoice.h"
#include "printing/printerform.h"
#include "processes/gydialog.h"
#include "processes/zgymanager.h"
#include "progress/dashboard.h"
#include "progress/processstatsdialog.h"
#include "progress/progressform.h"
#include "registrations/editregist.h"
#include "registrations/zgyrecorddetaildialog.h"
#include "registrations/zgyrecordlistdialog.h"
#include "wages/wageform.h"

// The static local is built on the first call and lasts until the program ends, so the installed
// pointer stays valid. Calling again installs the same object once more.
AppWindowOpener *AppWindowOpener::installApp()
{
    static AppWindowOpener opener;
    install(&opener);
    return &opener;
}

void AppWindowOpener::openOrderEditor(const QString &mainid, const QString &mode)
{
    auto *editor = new newOrderForm(mainid, mode, nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

// The editor is returned without being shown and without WA_DeleteOnClose: its parent owns it, or
// the caller when parent is null.
QWidget *AppWindowOpener::makeOrderEditor(const QString &mainid, QWidget *parent)
{
    return new newOrderForm(mainid, QStringLiteral("edit"), parent);
}

void AppWindowOpener::openProcessEditor(
    const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
{
    ZgyManager manager(mainid, style, orderNumber, parent);
    manager.exec();
}

// Fills the dialog from preset, runs it and copies the fields back. A null preset leaves the
// dialog's own starting values. On cancel result stays untouched; on accept it is written, so it
// must point to a real object. A new member of ProcessFields needs a line in both the set and the
// get block.
bool AppWindowOpener::editProcess(QWidget *parent, const QString &title, bool isEdit, const ProcessFields *preset,
    const RenameHandler &onRename, ProcessFields *result)
{
    gyDialog dialog(parent, title, isEdit);
    // Renaming is offered just when there is a handler to carry it out. The dialog is the
    // connection's context, so the connection ends with it.
    if (onRename) {
        dialog.setRenameOffered(true);
        QObject::connect(&dialog, &gyDialog::sigRenameGy, &dialog, onRename);
    }
    if (preset) {
        dialog.setZgyName(preset->name);
        dialog.setMeasureType(preset->measure);
        dialog.setPrice(preset->price);
        dialog.setIsBundle(preset->isBundle);
        dialog.setLimitType(preset->limitType);
        dialog.setAutoNum(preset->autoNum);
        dialog.setShowAllBundle(preset->showAllBundle);
        dialog.setIsHidePrice(preset->hidePrice);
        dialog.setSecondPrice(preset->secondPrice);
        dialog.setContent(preset->content);
        dialog.setMultiPricesJson(preset->multiPrices);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    result->name = dialog.getZgyName();
    result->measure = dialog.getMeasureType();
    result->price = dialog.getPrice();
    result->isBundle = dialog.getIsBundle();
    result->limitType = dialog.getLimitType();
    result->autoNum = dialog.getAutoNum();
    result->showAllBundle = dialog.getShowAllBundle();
    result->hidePrice = dialog.getIsHidePrice();
    result->secondPrice = dialog.getSecondPrice();
    result->content = dialog.getContent();
    result->multiPrices = dialog.getMultiPrices();
    return true;
}

bool AppWindowOpener::openCutting(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &quantity, const QString &ratio, QWidget *parent)
{
    cutForm form(mainid, style, orderNumber, quantity, ratio, parent);
    form.exec();
    // The form must still be alive here, which is why it is on the stack and not deleted on close.
    // The answer does not depend on how the form was closed.
    return form.figuresChanged();
}

void AppWindowOpener::openBundleProgress(
    const QString &mainid, const QString &bundle, const QString &style, const QString &orderNumber, QWidget *parent)
{
    auto *dialog = new BundleProgressDialog(mainid, bundle, style, orderNumber, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

// choice is written on accept and left as it was on cancel, so the caller must look at the return
// value first.
bool AppWindowOpener::chooseBundles(int total, int printed, int unprinted, const QStringList &checkedIds,
    bool forCutSheet, QWidget *parent, BundleChoice *choice)
{
    LabelPrintChoiceDialog dialog(total, printed, unprinted, checkedIds, parent,
        forCutSheet ? LabelPrintChoiceDialog::CutSheet : LabelPrintChoiceDialog::Labels);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice->type = dialog.choice();
    choice->ids = dialog.selectedIds();
    choice->from = dialog.bundleStart();
    choice->to = dialog.bundleEnd();
    return true;
}

// Prepares the label window before asking for its data: handlers first, then the filter, then the
// request. With a null filter none is set.
void AppWindowOpener::printLabels(const QString &mainid, const BundleChoice *filter, QWidget *parent,
    QObject *context, const std::function<void()> &printed)
{
    // A window of its own deletes itself when closed; one with a parent goes
    // with its parent.
    auto *labels = new printerform(mainid, parent);
    if (!parent)
        labels->setAttribute(Qt::WA_DeleteOnClose);
    // Without a context the callback is not connected at all. Destroying the context ends the
    // connection, and an unknown print result calls back just like a status update. The lambda
    // copies printed because the caller's reference may be gone by then.
    if (printed && context) {
        QObject::connect(labels, &printerform::printStatusUpdated, context, [printed] { printed(); });
        QObject::connect(labels, &printerform::printStatusUnknown, context, [printed] { printed(); });
    }
    if (filter)
        labels->setPrintFilter(filter->type, filter->ids, filter->from, filter->to);
    labels->requestCuttingForPrint();
}

void AppWindowOpener::previewCutSheet(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &factory, const QJsonArray &bundles, QWidget *parent)
{
    CutSheetPrintDialog sheet(mainid, style, orderNumber, factory, bundles, parent);
    sheet.showPreview();
}

bool AppWindowOpener::openOrderRegistrations(
    const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
{
    progressForm progress(mainid, style, orderNumber, parent);
    progress.exec();
    return progress.changedData();
}

bool AppWindowOpener::editRegistration(const QString &id, QWidget *parent)
{
    editRegist dialog(id, parent);
    return dialog.exec() == QDialog::Accepted;
}

void AppWindowOpener::showRegistration(const QString &id, QWidget *parent)
{
    ZgyRecordDetailDialog dialog(id, parent);
    dialog.exec();
}

void AppWindowOpener::openProcessRegistrations(const QString &mainid, const QString &process, const QString &bundle,
    const QString &style, const QString &orderNumber, QWidget *parent)
{
    ZgyRecordListDialog list(mainid, process, bundle, style, orderNumber, parent);
    list.exec();
}

void AppWindowOpener::openDashboard(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &quantity, const QString &ratio, QWidget *parent, bool wagesTab)
{
    Dashboard dashboard(mainid, style, orderNumber, quantity, ratio, parent);
    if (wagesTab)
        dashboard.onTabChanged(Dashboard::WageSummaryTab);
    dashboard.exec();
}

// Modal blocks until the dialog is closed. The other ways return at once, so the dialog must live
// on the heap and delete itself: open() blocks input to the parent window, show() blocks nothing.
void AppWindowOpener::showProcessStats(const QString &workerId, const QString &workerName, const QString &start,
    const QString &end, QWidget *parent, Shown how)
{
    if (how == Shown::Modal) {
        ProcessStatsDialog dialog(workerId, workerName, start, end, parent);
        dialog.exec();
        return;
    }
    auto *stats = new ProcessStatsDialog(workerId, workerName, start, end, parent);
    stats->setAttribute(Qt::WA_DeleteOnClose);
    if (how == Shown::WindowModal)
        stats->open();
    else
        stats->show();
}

void AppWindowOpener::openMessageCentre(QObject *context, const std::function<void()> &closed)
{
    auto *centre = new MessageForm;
    centre->setWindowTitle(QStringLiteral("消息通知"));
    centre->setAttribute(Qt::WA_DeleteOnClose);
    // The destroyed signal follows from WA_DeleteOnClose; without that attribute, closing the
    // window would merely hide it and closed would not run.
    if (closed && context)
        QObject::connect(centre, &QObject::destroyed, context, [closed] { closed(); });
    centre->show();
}

void AppWindowOpener::startScreenCapture()
{
    ScreenWidget::startCapture();
}

void AppWindowOpener::openAllStaffExport()
{
    wageForm *window = wageForm::instance();
    window->show();
    window->raise();
    window->activateWindow();
    // Clears the minimized bit and keeps the others, so a window that was maximized before it was
    // minimized comes back maximized.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}
