// The cutting-work registration under every fault (see faultsweep.h): the
// registration dialog's submission, and the cutting form's check on closing
// with the registration box on.

#include "faultsweep.h"

#include "cutting/cutform.h"
#include "cutting/cutregisterdialog.h"

#include <QComboBox>

#include <memory>

// Pairs each request with closures that open its window, set the request off and judge the window
// afterwards, and hands the pair to the harness together with a fault number. sweep_data() and
// sweep() each build the list anew through rows(), so the fetched index finds the right entry only
// while the order of the list is fixed. The closures share their window through form or dialog:
// the opening one stores it, the later ones use it, and cleanup() destroys it before the harness
// cleans up.
class FaultSweepCutRegister : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    std::unique_ptr<cutForm> form;
    std::unique_ptr<cutRegisterDialog> dialog;

    QList<SweepRow> rows()
    {
        return {
            { "POST", "/admin/addzgymain", true,
                [this]() -> QWidget * {
                    dialog = std::make_unique<cutRegisterDialog>(QStringLiteral("m-1"), QStringLiteral("卫衣"),
                        QStringLiteral("NO-1"), QStringLiteral("1"), QStringLiteral("120"), nullptr);
                    dialog->show();
                    // On a combo box that is not editable, setCurrentText() changes nothing when
                    // no item has this text, so the item must already be in the list here.
                    dialog->ui.comboBox_measure->setCurrentText(QStringLiteral("月薪人员"));
                    return dialog.get();
                },
                [this] { dialog->ui.pushButton_confirm->click(); }, false,
                [this] {
                    // An empty string means there is nothing to report; any other caption is
                    // quoted, so the result shows which text the button was left with.
                    return dialog->ui.pushButton_confirm->text() == QStringLiteral("确定")
                        ? QString()
                        : QStringLiteral("the confirm button still reads ") + dialog->ui.pushButton_confirm->text();
                },
                "registration", true },
            { "POST", "/admin/iszgyexist", true,
                [this]() -> QWidget * {
                    SetInidate(QStringLiteral("CUT/ISUSECUTZGY"), QStringLiteral("1"));
                    const QJsonObject b { { "_id", "b-1" }, { "bundle", "1" }, { "num", "10" }, { "size", "M" },
                        { "colour", "白" }, { "batch", "1" } };
                    // The one bundle and its totalCount of 1 belong with the wait below, which
                    // holds until m_totalCount is 1; change them together, or the wait runs its
                    // full 30 seconds and the row gets no window.
                    harness.server.scriptJson("POST", "/admin/getcuttinglist",
                        TestServer::ok(
                            QJsonArray { b }, { { "totalCount", 1 }, { "printedCount", 0 }, { "unprintedCount", 1 } }));
                    harness.server.scriptJson(
                        "POST", "/admin/getcuttingstats", TestServer::ok(QJsonObject { { "maxBundle", 1 } }));
                    form = std::make_unique<cutForm>(QStringLiteral("m-1"), QStringLiteral("卫衣"),
                        QStringLiteral("NO-1"), QStringLiteral("20"), QString(), nullptr);
                    form->show();
                    if (!QTest::qWaitFor([this] { return form->m_totalCount == 1 && form->isEnabled(); }, 30000))
                        return nullptr;
                    // The form's own reads must be over, or a late one would
                    // land in the row that follows.
                    if (!QTest::qWaitFor([] { return FaultSweepHarness::clientIdle(); }, 30000))
                        return nullptr;
                    // Drops whatever was recorded while the form loaded, so only what closing it
                    // brings up is left to judge.
                    UiSeam::clearRecords();
                    return form.get();
                },
                [this] { form->close(); }, false,
                [this] {
                    // Every fault lets the form go.
                    return form->isVisible() ? QStringLiteral("the form was kept open") : QString();
                },
                "closing the cutting form" },
        };
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        form.reset();
        dialog.reset();
        harness.cleanupHarness();
    }
    void cleanupTestCase() { harness.finishHarness(); }

    void sweep_data() { FaultSweepHarness::addRows(rows()); }
    void sweep()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        harness.runRow(rows().at(row), fault);
    }
};

TESS_TEST_MAIN(FaultSweepCutRegister)
#include "tst_faultsweep_cutregister.moc"
