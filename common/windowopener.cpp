#include "windowopener.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOpener, "tess.opener")

namespace {

// Stands in while no opener is installed: says what was asked, opens nothing.
class NoOpener final : public WindowOpener
{
public:
    static void unopened(const char *window, const QString &what = QString())
    {
        qCWarning(lcOpener).noquote() << "no window opener installed: not opened:" << window << what;
    }

    void openOrderEditor(const QString &mainid, const QString &) override { unopened("order editor", mainid); }
    QWidget *makeOrderEditor(const QString &mainid, QWidget *) override
    {
        unopened("order editor", mainid);
        return nullptr;
    }
    void openProcessEditor(const QString &mainid, const QString &, const QString &, QWidget *) override
    {
        unopened("process editor", mainid);
    }
    // False tells the caller the dialog was not accepted, and the result is left untouched, so a
    // caller may read it only after true. The other entries that return bool behave the same way
    // here.
    bool editProcess(
        QWidget *, const QString &title, bool, const ProcessFields *, const RenameHandler &, ProcessFields *) override
    {
        unopened("process dialog", title);
        return false;
    }
    bool openCutting(
        const QString &mainid, const QString &, const QString &, const QString &, const QString &, QWidget *) override
    {
        unopened("cutting form", mainid);
        return false;
    }
    void openBundleProgress(
        const QString &mainid, const QString &bundle, const QString &, const QString &, QWidget *) override
    {
        unopened("bundle progress", mainid + QLatin1Char('/') + bundle);
    }
    bool chooseBundles(int, int, int, const QStringList &, bool, QWidget *, BundleChoice *) override
    {
        unopened("bundle choice");
        return false;
    }
    void printLabels(const QString &mainid, const BundleChoice *, QWidget *, QObject *,
        const std::function<void()> &) override
    {
        unopened("label printing", mainid);
    }
    void previewCutSheet(const QString &mainid, const QString &, const QString &, const QString &, const QJsonArray &,
        QWidget *) override
    {
        unopened("cut sheet", mainid);
    }
    bool openOrderRegistrations(const QString &mainid, const QString &, const QString &, QWidget *) override
    {
        unopened("registrations of an order", mainid);
        return false;
    }
    bool editRegistration(const QString &id, QWidget *) override
    {
        unopened("registration correction", id);
        return false;
    }
    void showRegistration(const QString &id, QWidget *) override { unopened("registration details", id); }
    void openProcessRegistrations(const QString &mainid, const QString &process, const QString &, const QString &,
        const QString &, QWidget *) override
    {
        unopened("registrations of a process", mainid + QLatin1Char('/') + process);
    }
    void openDashboard(const QString &mainid, const QString &, const QString &, const QString &, const QString &,
        QWidget *, bool) override
    {
        unopened("dashboard", mainid);
    }
    void showProcessStats(const QString &workerId, const QString &, const QString &, const QString &, QWidget *,
        Shown) override
    {
        unopened("process statistics", workerId);
    }
    void openMessageCentre(QObject *, const std::function<void()> &) override { unopened("message centre"); }
    void startScreenCapture() override { unopened("screen capture"); }
    void openAllStaffExport() override { unopened("all-staff export"); }
};

// Returns a reference so that install() and the destructor can change the pointer itself. As a
// static inside the function it is ready whenever it is first asked for.
WindowOpener *&installedOpener()
{
    static WindowOpener *opener = nullptr;
    return opener;
}

} // namespace

// An opener that goes away takes itself out, so instance() does not return a dangling pointer. If
// another was installed meanwhile, that one stays.
WindowOpener::~WindowOpener()
{
    if (installedOpener() == this)
        installedOpener() = nullptr;
}

// The opener that was installed before is neither deleted nor told.
void WindowOpener::install(WindowOpener *opener)
{
    installedOpener() = opener;
}

WindowOpener *WindowOpener::instance()
{
    static NoOpener none;
    WindowOpener *opener = installedOpener();
    return opener ? opener : &none;
}

// Looks at the pointer rather than at instance(), which is never null.
bool WindowOpener::installed()
{
    return installedOpener() != nullptr;
}
