// The process template list and editor under every fault (see faultsweep.h).

#include "faultsweep.h"

#include "processes/processtemplateeditdialog.h"
#include "processes/processtemplatelistdialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

QJsonObject templateProcess(const QString &name)
{
    return QJsonObject { { "zgyname", name }, { "gyname", "车缝工坊" }, { "measure", "计件方式" }, { "price", "1" },
        { "multiprices", QJsonArray() } };
}

QJsonObject listed(bool withProcesses)
{
    QJsonObject t { { "_id", "t1" }, { "name", "甲" }, { "count", 1 }, { "updatedAt", 1709625600 } };
    if (withProcesses)
        t.insert("processes", QJsonArray { templateProcess("A") });
    return t;
}

QPushButton *button(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class FaultSweepTemplates : public QObject
{
    Q_OBJECT

public:
    FaultSweepHarness harness;
    TestServer &server = harness.server;

    std::unique_ptr<ProcessTemplateListDialog> list;
    std::unique_ptr<ProcessTemplateEditDialog> editor;

    QList<SweepRow> rows()
    {
        return {
            // "刷新列表" on a loaded list (the list is busy while it first loads).
            { "POST", "/admin/getprocesstemplatelist", true, [this] { return loadedList(true, true); },
                [this] { QTest::mouseClick(button(list.get(), QStringLiteral("刷新列表")), Qt::LeftButton); } },
            // "编辑选中模板" on a template listed without its processes.
            { "POST", "/admin/getprocesstemplatedetail", true, [this] { return loadedList(false); },
                [this] { QTest::mouseClick(button(list.get(), QStringLiteral("编辑选中模板")), Qt::LeftButton); } },
            // "删除选中模板", confirmed.
            { "POST", "/admin/removeprocesstemplate", true, [this] { return loadedList(true); },
                [this] {
                    server.scriptJson("POST", "/admin/getprocesstemplatelist", TestServer::ok(QJsonArray()));
                    UiSeam::setNextAnswer(true);
                    QTest::mouseClick(button(list.get(), QStringLiteral("删除选中模板")), Qt::LeftButton);
                    UiSeam::clearRecords(); // the question
                },
                false, {}, "", true },
            // A new template's "保存模板", after what the service holds was read.
            { "POST", "/admin/addprocesstemplate", true,
                [this] {
                    server.scriptJson("POST", "/admin/getprocesstemplatelist", TestServer::ok(QJsonArray()));
                    return openEditor(0);
                },
                [this] { QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton); }, false,
                {}, "", true },
            // That read: one that fails sends nothing.
            { "POST", "/admin/getprocesstemplatelist", true, [this] { return openEditor(0); },
                [this] { QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton); }, false,
                [this] { return nothingSaved(); }, "the read before a new template's save", false, true, "", true },
            // An edited template's "保存模板".
            { "POST", "/admin/updateprocesstemplate", true, [this] { return openEditor(1); },
                [this] { QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton); }, false,
                {}, "", true },
            // After a save whose answer is lost, the editor asks the service
            // whether the template is there: a new one by the list, an
            // edited one by its detail. A check that fails leaves it unsure.
            { "POST", "/admin/getprocesstemplatelist", true,
                [this] { return openEditorLosing(0, "/admin/addprocesstemplate"); },
                [this] { QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton); }, false,
                [this] { return stillUnsure(); }, "the editor's check", false, true, "", true },
            { "POST", "/admin/getprocesstemplatedetail", true,
                [this] { return openEditorLosing(1, "/admin/updateprocesstemplate"); },
                [this] { QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton); }, false,
                [this] { return stillUnsure(); }, "the editor's check", false, true, "", true },
        };
    }

    QWidget *openEditorLosing(qint32 isEdit, const char *savePath)
    {
        server.script("POST", savePath, { TestServer::Reply::dropped() });
        if (isEdit)
            return openEditor(isEdit);
        // A new template's save reads the list before it goes out, once per
        // request id: a first save, lost and found not stored, has read it,
        // so the save sent again goes at once and its check gets the fault.
        server.scriptJson("POST", "/admin/getprocesstemplatelist", TestServer::ok(QJsonArray()));
        openEditor(isEdit);
        auto *status = editor->findChild<QLabel *>("templateStatus");
        QTest::mouseClick(button(editor.get(), QStringLiteral("保存模板")), Qt::LeftButton);
        if (!QTest::qWaitFor(
                [&] {
                    return status->text() == QStringLiteral("模板没有保存到服务器，请重新保存") && editor->isEnabled()
                        && FaultSweepHarness::clientIdle();
                },
                30000))
            return nullptr;
        server.script("POST", "/admin/getprocesstemplatelist", { harness.currentReply() });
        UiSeam::clearRecords();
        return editor.get();
    }

    QString nothingSaved()
    {
        if (server.count("/admin/addprocesstemplate") > 0 || editor->saveUnsure() || !editor->isVisible())
            return QStringLiteral("the save went out after a failed read");
        return QString();
    }

    QString stillUnsure()
    {
        const QString status = editor->findChild<QLabel *>("templateStatus")->text();
        if (!editor->isVisible() || !editor->saveUnsure() || status != QStringLiteral("未能确认模板是否已保存"))
            return QStringLiteral("the editor took a failed check for an answer: ") + status;
        return QString();
    }

    // The list showing one template, its row current.
    // `thenFault`: the next list request gets the fault of the case.
    QWidget *loadedList(bool withProcesses, bool thenFault = false)
    {
        const TestServer::Reply good = TestServer::Reply::json(TestServer::ok(QJsonArray { listed(withProcesses) }));
        if (thenFault)
            server.script("POST", "/admin/getprocesstemplatelist", { good, harness.currentReply() });
        else
            server.script("POST", "/admin/getprocesstemplatelist", { good });
        list = std::make_unique<ProcessTemplateListDialog>(QJsonArray());
        list->show();
        auto *table = list->findChild<QTableWidget *>("templateList");
        if (!QTest::qWaitFor(
                [&] { return table->rowCount() == 1 && list->isEnabled() && FaultSweepHarness::clientIdle(); }, 30000))
            return nullptr;
        table->setCurrentCell(0, 0);
        server.clearRequests();
        return list.get();
    }

    QWidget *openEditor(qint32 isEdit)
    {
        QJsonObject tpl { { "name", "甲" }, { "processes", QJsonArray { templateProcess("A") } } };
        if (isEdit)
            tpl.insert("_id", "t1");
        editor = std::make_unique<ProcessTemplateEditDialog>(isEdit, tpl);
        editor->show();
        return editor.get();
    }

private slots:
    void initTestCase() { harness.initHarness(); }
    void init() { harness.resetHarness(); }
    void cleanup()
    {
        list.reset();
        editor.reset();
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

TESS_TEST_MAIN(FaultSweepTemplates)

#include "tst_faultsweep_templates.moc"
