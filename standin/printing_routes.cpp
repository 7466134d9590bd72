// Label printing: the bundles of an order to print (all, unprinted, a range
// of bundle numbers or chosen records) and the report of printed bundles.
// Both look only at the caller's factory: another factory's order or bundle
// ids find and change nothing.

#include "cuttingstore.h"
#include "modules.h"
#include "orderstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <limits>
#include <memory>

namespace standin {

namespace {

// More ids than any order has bundles is a malformed request.
constexpr int kMaxIds = 20000;
const QString kOfOrder = QStringLiteral(" FROM bundles WHERE mainid = ? AND belong_id = ? AND deleted = 0");

// The ids of a JSON array of texts; false when it is not one or too long.
bool idList(const QJsonValue &value, QStringList *ids)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray() || value.toArray().size() > kMaxIds)
        return false;
    QSet<QString> seen;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return false;
        if (!v.toString().isEmpty() && !seen.contains(v.toString())) {
            seen.insert(v.toString());
            *ids << v.toString();
        }
    }
    return true;
}

QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QJsonObject cuttingForPrint(Call &call)
{
    const QString mainid = textArg(call.body, QStringLiteral("mainid")).trimmed();
    if (mainid.isEmpty())
        return refuse(QStringLiteral("缺少订单信息，请关闭后重新打开"));
    const QString filter = textArg(call.body, QStringLiteral("filterType"));
    if (filter != QLatin1String("all") && filter != QLatin1String("unprinted") && filter != QLatin1String("range")
        && filter != QLatin1String("selected"))
        return refuse(QStringLiteral("打印范围无效，请重新选择"));
    const QVariantMap order = findOrder(call.db, call.session.belongId, mainid);
    if (order.isEmpty())
        return refuse(QStringLiteral("订单不存在或已被删除"));

    const QString style = order.value(QStringLiteral("style")).toString();
    const QString orderNo = order.value(QStringLiteral("id")).toString();
    if (filter == QLatin1String("selected")) {
        QStringList ids;
        if (!idList(call.body.value(QStringLiteral("selectedIds")), &ids))
            return refuse(QStringLiteral("勾选的扎无效，请重新勾选"));
        // Nothing chosen prints nothing, never the whole order.
        if (ids.isEmpty())
            return ok(QJsonArray());
        // The chosen bundles in print order, found once; each piece then
        // reads its share of them.
        QStringList chosen;
        const QString idsJson
            = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
        call.db.forEachRow(QStringLiteral("SELECT rowid") + kOfOrder
                + QStringLiteral(" AND _id IN (SELECT value FROM json_each(?)) ORDER BY bundleno, rowid"),
            { mainid, call.session.belongId, idsJson },
            [&](const Db::RowView &row) { chosen << row.value(0).toString(); });
        call.nextItems = chosenBundlePieces(chosen, style, orderNo);
        return ok(QJsonArray());
    }
    QString filterSql;
    QVariantList values;
    if (filter == QLatin1String("unprinted")) {
        filterSql = QStringLiteral(" AND b.printed = 0");
    } else if (filter == QLatin1String("range")) {
        const QJsonValue start = call.body.value(QStringLiteral("bundleStart"));
        const QJsonValue end = call.body.value(QStringLiteral("bundleEnd"));
        if (start.isUndefined() || end.isUndefined())
            return refuse(QStringLiteral("请填写起始扎号和结束扎号"));
        // Bundle numbers compare as numbers: 9 comes before 10.
        filterSql = QStringLiteral(" AND b.bundleno BETWEEN ? AND ?");
        values << intArg(call.body, QStringLiteral("bundleStart"), 0)
               << intArg(call.body, QStringLiteral("bundleEnd"), 0);
    }
    call.nextItems = bundlePieces(call.session.belongId, mainid, style, orderNo, filterSql, values);
    return ok(QJsonArray());
}

QJsonObject updatePrintStatus(Call &call)
{
    QStringList ids;
    if (!idList(call.body.value(QStringLiteral("ids")), &ids))
        return refuse(QStringLiteral("要更新的扎无效"));
    if (ids.isEmpty())
        return refuse(QStringLiteral("没有要更新打印状态的扎"));
    const QJsonValue flag = call.body.value(QStringLiteral("printed"));
    if (!flag.isUndefined() && !flag.isBool())
        return refuse(QStringLiteral("打印状态无效"));
    const bool printed = flag.toBool(true);
    // Printing marks labels; taking the mark back is a change to the cutting.
    if (!printed)
        requireCutRights(call);

    // The router runs a write in one transaction. One statement per block
    // of ids keeps within SQLite's number of bound values.
    qint64 changed = 0;
    for (int at = 0; at < ids.size(); at += 500) {
        const QStringList part = ids.mid(at, 500);
        QVariantList values { printed ? 1 : 0, call.session.belongId };
        for (const QString &id : part)
            values << id;
        changed += call.db.exec(
            QStringLiteral("UPDATE bundles SET printed = ? WHERE belong_id = ? AND deleted = 0 AND _id IN (")
                + placeholders(part.size()) + QLatin1Char(')'),
            values);
    }
    return ok(QJsonObject { { QStringLiteral("updated"), changed } });
}

// The page the label window's "打印机教程" opens: a short guide to setting up
// the label printer, served without a session (a browser opens it).
RawReply labelPrinterHelp(const std::function<QString(const char *)> &)
{
    RawReply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = QStringLiteral(
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>标签打印机安装与使用教程</title>"
        "<style>body{font-family:sans-serif;max-width:720px;margin:32px auto;padding:0 16px;color:#333;line-height:1.7}"
        "h1{color:#28b8a1;font-size:22px}h2{font-size:17px;margin-top:24px}</style></head><body>"
        "<h1>标签打印机安装与使用教程</h1>"
        "<h2>一、安装打印机</h2><ol>"
        "<li>用 USB 线连接标签打印机并打开电源。</li>"
        "<li>安装打印机厂家提供的驱动程序，安装后在系统的“打印机”列表中能看到该打印机。</li>"
        "<li>在打印机属性中把纸张设置为实际使用的菲票尺寸，并打印一张测试页。</li></ol>"
        "<h2>二、打印菲票</h2><ol>"
        "<li>在裁床管理中点击“打印菲票二维码”，选择要打印的范围。</li>"
        "<li>在预览页上方选择与纸张一致的菲票样式。</li>"
        "<li>一扎衣服分几个部位打印时，每次改好备注并点击“确认备注”，再打印一次。</li>"
        "<li>点击“开始打印”，选择标签打印机；打印完成后确认打印状态。</li></ol>"
        "<h2>三、常见问题</h2><ul>"
        "<li>内容偏移或被裁切：检查驱动中的纸张尺寸与所选菲票样式是否一致。</li>"
        "<li>二维码扫不出：调高打印浓度，或换用更大的菲票样式。</li></ul>"
        "</body></html>")
                     .toUtf8();
    return reply;
}

} // namespace

Module printingModule()
{
    Module m;
    m.name = QStringLiteral("printing");
    m.routes = [](Router &r) {
        r.postList(QStringLiteral("/admin/getcuttingforprint"), cuttingForPrint);
        r.post(QStringLiteral("/admin/updateprintstatus"), updatePrintStatus);
        r.getPublic(QStringLiteral("/help/labelprinter"), labelPrinterHelp);
    };
    return m;
}

} // namespace standin
