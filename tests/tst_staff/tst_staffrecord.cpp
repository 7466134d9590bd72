// The staff record as the service may send it, and the rules that colour
// the staff table by it.

#include "records/staffrecord.h"
#include "testenv.h"

#include <QJsonArray>
#include <QtTest>

// Reads small JSON objects into StaffRecord values and checks what comes out, what is written
// back, and which text and StaffCellStyle the table rules derive. JSON passes through
// readStaffFlag and StaffRecord::fromJson; the record then feeds staffExtraText and
// staffExtraStyle, while the category, price and status rules take plain text. The test class
// holds no data members, so no case depends on another having run. The metatype declaration lets
// StaffCellStyle travel through the QVariant-based columns of the data tables.
Q_DECLARE_METATYPE(StaffCellStyle)

namespace {

// The purple pair shares both colours and differs in the third value, 75 against 50, so a row
// expecting one of them also pins that value.
const StaffCellStyle kPurpleBold { "#4b2996", "#e7d8ff", 75 };
const StaffCellStyle kPurple { "#4b2996", "#e7d8ff", 50 };
const StaffCellStyle kBlue { "#084298", "#cfe2ff", 50 };
const StaffCellStyle kGrey { "#495057", "#f8f9fa", 50 };
const StaffCellStyle kYellowBold { "#664d03", "#fff3cd", 75 };
const StaffCellStyle kGreen { "#0f5132", "#d1e7dd", 50 };

// Builds the least JSON a rule needs. The flags are copied first, so an "_id" or "permissions" key
// among them would be overwritten by the fixed id and the given roles.
QJsonObject member(const QStringList &roles, const QJsonObject &flags = {})
{
    QJsonObject o = flags;
    o.insert("_id", "s1");
    o.insert("permissions", QJsonArray::fromStringList(roles));
    return o;
}

} // namespace

// Qt Test pairs each slot ending in _data with the slot of the same name and runs that slot once
// per row. Row names appear in the failure output, so they say which rule broke.
class TestStaffRecord : public QObject
{
    Q_OBJECT

private slots:
    // Four forms count as set: true, "true", "1" and 1. The match is exact, so 2, "yes" and "TRUE"
    // read as false, as do a missing value and null.
    void flagReader_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("text true") << QJsonValue("true") << true;
        QTest::newRow("text 1") << QJsonValue("1") << true;
        QTest::newRow("number 1") << QJsonValue(1) << true;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        QTest::newRow("number 2") << QJsonValue(2) << false;
        QTest::newRow("text yes") << QJsonValue("yes") << false;
        QTest::newRow("text TRUE") << QJsonValue("TRUE") << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("null") << QJsonValue() << false;
    }
    void flagReader()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, set);
        QCOMPARE(readStaffFlag(value), set);
        // The record reads every flag through the same reader.
        QJsonObject o;
        // Undefined stands for an absent key, so that row passes an empty object; the null row
        // does insert the key. Both must give false.
        if (!value.isUndefined())
            o.insert("allowViewWageManagement", value);
        QCOMPARE(StaffRecord::fromJson(o).allowViewWageManagement, set);
    }

    // Wrong types must not reject the record: each field falls back on its own. The phone arrives
    // as a number too large for 32 bits and must come out as plain digits, not rounded or in
    // exponent form.
    void lenientRecord()
    {
        const StaffRecord r
            = StaffRecord::fromJson(QJsonObject { { "_id", "s9" }, { "name", "小周" }, { "wxphone", 13800000009.0 },
                { "permissions", QJsonArray { "裁床", 5, "车缝工坊" } }, { "selectedProcesses", "印花" } });
        QCOMPARE(r.name, QStringLiteral("小周"));
        QCOMPARE(r.wxphone, QStringLiteral("13800000009"));
        // The number 5 becomes an empty string and keeps its place, so the list still has three
        // entries.
        QCOMPARE(r.permissions, (QStringList { "裁床", "", "车缝工坊" }));
        QVERIFY(r.selectedProcesses.isEmpty()); // not an array
        QVERIFY(r.status.isEmpty());
        // Unlike the other flags, this one is true when its key is missing; hasAllowAllProcess
        // stays false to tell that default from a value that was sent.
        QVERIFY(r.allowAllProcess);
        QVERIFY(!r.hasAllowAllProcess);
        QVERIFY(!StaffRecord::fromJson({ { "allowAllProcess", false } }).allowAllProcess);
        // Once the key is present the usual flag reading applies, so the unrecognised "no" gives
        // false and not the default true.
        QVERIFY(!StaffRecord::fromJson({ { "allowAllProcess", "no" } }).allowAllProcess);
    }

    void bodyHasTheEditorsKeys()
    {
        StaffRecord r;
        r._id = "s1";
        r.permissions = QStringList { "业务跟单", "裁床" };
        r.allowAllProcess = false;
        r.selectedProcesses = QStringList { "印花" };
        r.allowEditModifyCut = true;
        const QJsonObject body = r.toJson();
        // The size together with the 23 distinct names below proves the key set exact: fields
        // never filled in are still sent, and hasAllowAllProcess is not.
        QCOMPARE(body.size(), 23);
        const QStringList keys { "_id", "name", "wxname", "wxsex", "wxphone", "wxemail", "wxaddress", "wxbirthday",
            "idcard", "company", "department", "position", "permissions", "status", "pricepriority", "tag1",
            "allowAllProcess", "selectedProcesses", "allowViewAllOrder", "allowEditAddOrder", "allowEditModifyCut",
            "allowEditModifyRegister", "allowViewWageManagement" };
        for (const QString &k : keys)
            QVERIFY2(body.contains(k), qPrintable(k));
        QVERIFY(body.value("allowEditModifyCut").isBool());
        QCOMPARE(body.value("allowEditModifyCut").toBool(), true);
        QCOMPARE(body.value("allowAllProcess").toBool(), false);
        QCOMPARE(body.value("permissions").toArray(), (QJsonArray { "业务跟单", "裁床" }));
        // What goes out reads back the same.
        const StaffRecord back = StaffRecord::fromJson(body);
        QCOMPARE(back.permissions, r.permissions);
        QCOMPARE(back.selectedProcesses, r.selectedProcesses);
        QCOMPARE(back.allowEditModifyCut, true);
    }

    // The input is the categories joined by line breaks, as one cell shows them. The first rule
    // that fits decides the style, not the first line of the text.
    void categoryRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<StaffCellStyle>("style");
        QTest::newRow("super and manager") << "业务跟单\n超级管理员" << kPurpleBold;
        QTest::newRow("manager") << "业务跟单" << StaffCellStyle { "#084298", "#cfe2ff", 50 };
        // 裁床 stands on the second line here and still beats 车缝工坊, which alone would give green.
        QTest::newRow("cutter first wins over sewing")
            << "车缝工坊\n裁床" << StaffCellStyle { "#0a4d3f", "#d2f4ea", 50 };
        QTest::newRow("sewing") << "车缝工坊" << kGreen;
        // This text contains the next row's 成品工艺 as a substring; both expect green, so it does not
        // matter which of the two matches.
        QTest::newRow("semi-finished") << "半成品工艺" << kGreen;
        QTest::newRow("finished") << "成品工艺" << kGreen;
        QTest::newRow("empty") << "" << kGrey;
        QTest::newRow("unknown") << "质检" << kGrey;
    }
    void categoryRule()
    {
        QFETCH(QString, text);
        QFETCH(StaffCellStyle, style);
        QCOMPARE(staffCategoryStyle(text), style);
    }

    // An empty price counts as the default price and is green. An empty or unknown status gets a
    // default-constructed style instead, with no fallback colour.
    void priceAndStatusRules()
    {
        QCOMPARE(staffPriceStyle(""), kGreen);
        QCOMPARE(staffPriceStyle("默认单价"), kGreen);
        QCOMPARE(staffPriceStyle("第二单价"), (StaffCellStyle { "#842029", "#f8d7da", 75 }));
        QCOMPARE(staffStatusStyle("同意使用"), (StaffCellStyle { "#0f5132", "#d1e7dd", 0 }));
        QCOMPARE(staffStatusStyle("等待审核"), (StaffCellStyle { "#664d03", "#fff3cd", 0 }));
        QCOMPARE(staffStatusStyle("拒绝使用"), (StaffCellStyle { "#842029", "#f8d7da", 0 }));
        QCOMPARE(staffStatusStyle("暂停"), StaffCellStyle());
        QCOMPARE(staffStatusStyle(""), StaffCellStyle());
    }

    // The category decides which flags are listed, and the flags that count decide the style. For
    // a manager, register editing or all five flags give bold yellow, viewing all orders gives
    // blue, and wages alone give purple.
    void extraRights_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("text");
        QTest::addColumn<StaffCellStyle>("style");
        const QJsonObject all { { "allowViewAllOrder", true }, { "allowEditAddOrder", true },
            { "allowEditModifyCut", true }, { "allowEditModifyRegister", true }, { "allowViewWageManagement", true } };
        // No flag is set here: the two categories together are enough for 全部.
        QTest::newRow("super with a manager category") << member({ "业务跟单", "超级管理员" }) << "全部" << kPurpleBold;
        QTest::newRow("manager without flags") << member({ "业务跟单" }) << "默认" << kGrey;
        QTest::newRow("manager, wage only")
            << member({ "业务跟单" }, { { "allowViewWageManagement", true } }) << "查看工资管理" << kPurple;
        QTest::newRow("manager, all orders")
            << member({ "业务跟单" }, { { "allowViewAllOrder", "1" } }) << "查看全部订单" << kBlue;
        QTest::newRow("manager, all five")
            << member({ "业务跟单" }, all) << "查看全部订单\n编辑新增订单\n编辑修改裁床\n编辑修改登记\n查看工资管理"
            << kYellowBold;
        // The wage flag holds "yes", which does not count as set, so the register right stands
        // alone in the text.
        QTest::newRow("manager, register edit and text true")
            << member({ "业务跟单" }, { { "allowEditModifyRegister", "true" }, { "allowViewWageManagement", "yes" } })
            << "编辑修改登记" << kYellowBold;
        // A cutter is bold yellow even with no flag set, where a manager or worker would be grey.
        QTest::newRow("cutter without flags") << member({ "裁床" }) << "默认" << kYellowBold;
        QTest::newRow("cutter lists only its two")
            << member({ "裁床" }, all) << "查看全部订单\n编辑新增订单" << kYellowBold;
        QTest::newRow("worker, all orders")
            << member({ "车缝工坊" }, { { "allowViewAllOrder", 1 } }) << "查看全部订单" << kBlue;
        QTest::newRow("worker, yes is not set")
            << member({ "车缝工坊" }, { { "allowViewAllOrder", "yes" } }) << "默认" << kGrey;
        // With no category at all the record is treated as a worker's: of five set flags just the
        // first is listed.
        QTest::newRow("worker, other flags ignored") << member({}, all) << "查看全部订单" << kBlue;
    }
    // The record is built through fromJson, so the rows also cover flags sent as "1", 1 or "yes".
    void extraRights()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, text);
        QFETCH(StaffCellStyle, style);
        const StaffRecord r = StaffRecord::fromJson(record);
        QCOMPARE(staffExtraText(r), text);
        QCOMPARE(staffExtraStyle(r), style);
    }
};

TESS_TEST_MAIN(TestStaffRecord)
#include "tst_staffrecord.moc"
