/*
 * Answers every request to open a window by adding a line of text to `calls` and returning at
 * once, so a test can check what was asked for and in which order. Each override turns its
 * arguments into strings and leaves the line to record(). Entries with a yes-or-no result answer
 * `accept`, which the test sets beforehand, and fill an output only when it is true. The callbacks
 * handed in are never run, so whatever a window does in them does not happen under this opener.
 */
#include "testopener.h"

#include <QWidget>

RecordingOpener::RecordingOpener() = default;
RecordingOpener::~RecordingOpener() = default;

// Builds the line the tests compare. For mainid "7" and mode "edit" without a parent it is
// "openOrderEditor: 7, edit"; an entry without arguments still keeps its colon and space, as in
// "startScreenCapture: ".
void RecordingOpener::record(const char *entry, QStringList args, const QObject *parent)
{
    // metaObject() is virtual, so this names the parent's own class rather than QWidget, provided
    // the class has Q_OBJECT. A null parent adds nothing, and the line is one item shorter.
    if (parent)
        args << QString::fromLatin1(parent->metaObject()->className());
    // An empty argument keeps its place between the commas, so positions stay comparable. Commas
    // inside an argument are not escaped.
    calls << QString::fromLatin1(entry) + QStringLiteral(": ") + args.join(QStringLiteral(", "));
}

void RecordingOpener::openOrderEditor(const QString &mainid, const QString &mode)
{
    record("openOrderEditor", { mainid, mode }, nullptr);
}

QWidget *RecordingOpener::makeOrderEditor(const QString &mainid, QWidget *parent)
{
    // Recorded before orderEditor runs, so lines that function causes come after this one.
    record("makeOrderEditor", { mainid }, parent);
    // The plain widget belongs to `parent`; with a null parent the caller has to delete it.
    return orderEditor ? orderEditor(mainid, parent) : new QWidget(parent);
}

void RecordingOpener::openProcessEditor(
    const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
{
    record("openProcessEditor", { mainid, style, orderNumber }, parent);
}

bool RecordingOpener::editProcess(QWidget *parent, const QString &title, bool isEdit, const ProcessFields *preset,
    const RenameHandler &, ProcessFields *result)
{
    // Of the preset only the name is recorded, empty when there is no preset.
    record("editProcess", { title, isEdit ? QStringLiteral("edit") : QStringLiteral("new"),
        preset ? preset->name : QString() }, parent);
    // An accepted edit returns the preset unchanged, or default fields for a new process. `result`
    // must then point to an object; when refused it is not touched.
    if (accept)
        *result = preset ? *preset : ProcessFields();
    return accept;
}

bool RecordingOpener::openCutting(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &quantity, const QString &ratio, QWidget *parent)
{
    record("openCutting", { mainid, style, orderNumber, quantity, ratio }, parent);
    return accept;
}

void RecordingOpener::openBundleProgress(
    const QString &mainid, const QString &bundle, const QString &style, const QString &orderNumber, QWidget *parent)
{
    record("openBundleProgress", { mainid, bundle, style, orderNumber }, parent);
}

bool RecordingOpener::chooseBundles(int total, int printed, int unprinted, const QStringList &checkedIds,
    bool forCutSheet, QWidget *parent, BundleChoice *choice)
{
    // The checked ids are joined by spaces to stay one argument: ids 5 and 8 read "5 8" between
    // the commas.
    record("chooseBundles",
        { QString::number(total), QString::number(printed), QString::number(unprinted),
            checkedIds.join(QLatin1Char(' ')), forCutSheet ? QStringLiteral("cut sheet") : QStringLiteral("labels") },
        parent);
    // Only the type is filled in; the other fields of `choice` keep what the caller put there.
    if (accept)
        choice->type = QStringLiteral("all");
    return accept;
}

void RecordingOpener::printLabels(const QString &mainid, const BundleChoice *filter, QWidget *parent, QObject *,
    const std::function<void()> &)
{
    // A null filter is recorded as an empty argument, so it looks the same as a filter with an
    // empty type.
    record("printLabels", { mainid, filter ? filter->type : QString() }, parent);
}

void RecordingOpener::previewCutSheet(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &factory, const QJsonArray &bundles, QWidget *parent)
{
    // The bundles are recorded by their number, not their content.
    record("previewCutSheet", { mainid, style, orderNumber, factory, QString::number(bundles.size()) }, parent);
}

bool RecordingOpener::openOrderRegistrations(
    const QString &mainid, const QString &style, const QString &orderNumber, QWidget *parent)
{
    record("openOrderRegistrations", { mainid, style, orderNumber }, parent);
    return accept;
}

bool RecordingOpener::editRegistration(const QString &id, QWidget *parent)
{
    record("editRegistration", { id }, parent);
    return accept;
}

void RecordingOpener::showRegistration(const QString &id, QWidget *parent)
{
    record("showRegistration", { id }, parent);
}

void RecordingOpener::openProcessRegistrations(const QString &mainid, const QString &process, const QString &bundle,
    const QString &style, const QString &orderNumber, QWidget *parent)
{
    record("openProcessRegistrations", { mainid, process, bundle, style, orderNumber }, parent);
}

void RecordingOpener::openDashboard(const QString &mainid, const QString &style, const QString &orderNumber,
    const QString &quantity, const QString &ratio, QWidget *parent, bool wagesTab)
{
    record("openDashboard",
        { mainid, style, orderNumber, quantity, ratio, wagesTab ? QStringLiteral("wages") : QStringLiteral("first") },
        parent);
}

void RecordingOpener::showProcessStats(const QString &workerId, const QString &workerName, const QString &start,
    const QString &end, QWidget *parent, Shown how)
{
    // Indexed by the value of `how`, 0 to 2: the order has to follow the enumeration, and a
    // further value needs a further word here.
    const char *const shown[] = { "modal", "window modal", "modeless" };
    record("showProcessStats",
        { workerId, workerName, start, end, QString::fromLatin1(shown[static_cast<int>(how)]) }, parent);
}

void RecordingOpener::openMessageCentre(QObject *, const std::function<void()> &)
{
    // The handler for the closed window is dropped, so a caller waiting for it sees a message
    // centre that never closes.
    record("openMessageCentre", {}, nullptr);
}

void RecordingOpener::startScreenCapture()
{
    record("startScreenCapture", {}, nullptr);
}

void RecordingOpener::openAllStaffExport()
{
    record("openAllStaffExport", {}, nullptr);
}
