/*
 * Maps the columns of the registration tables to their headers and visibility settings, and turns
 * the stored settings into hidden or shown columns. Header texts are indexed by the column itself,
 * keys by the column less one, so reordering one list means reordering the other with it.
 */
#include "zgycolumns.h"

#include "base/settings.h"

#include <QTableView>

QStringList zgyColumnHeaders()
{
    // Position is the column number, so this order must also match the ZgyColumn values under
    // which ZgyTable places its cells.
    return { QStringLiteral("选择"), QStringLiteral("登记时间"), QStringLiteral("款式名称"), QStringLiteral("编号"),
        QStringLiteral("床号批次"), QStringLiteral("计量方式"), QStringLiteral("登记员工"), QStringLiteral("工艺分类"),
        QStringLiteral("工序名称"), QStringLiteral("扎号"), QStringLiteral("尺码"), QStringLiteral("颜色"),
        QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("时长"), QStringLiteral("时薪"),
        QStringLiteral("小结"), QStringLiteral("备注"), QStringLiteral("结算") };
}

QStringList zgyColumnKeys()
{
    return { QStringLiteral("CUT/ISZGYSHOWDATE"), QStringLiteral("CUT/ISZGYSHOWSTYLE"),
        QStringLiteral("CUT/ISZGYSHOWID"), QStringLiteral("CUT/ISZGYSHOWBATCH"), QStringLiteral("CUT/ISZGYSHOWMEASURE"),
        QStringLiteral("CUT/ISZGYSHOWWORK"), QStringLiteral("CUT/ISZGYSHOWGYNAME"),
        QStringLiteral("CUT/ISZGYSHOWZGYNAME"), QStringLiteral("CUT/ISZGYSHOWBUNDLE"),
        QStringLiteral("CUT/ISZGYSHOWSIZE"), QStringLiteral("CUT/ISZGYSHOWCOLOUR"),
        QStringLiteral("CUT/ISZGYSHOWPRICE"), QStringLiteral("CUT/ISZGYSHOWNUM"),
        QStringLiteral("CUT/ISZGYSHOWDURATION"), QStringLiteral("CUT/ISZGYSHOWWAGE"),
        QStringLiteral("CUT/ISZGYSHOWSUMUP"), QStringLiteral("CUT/ISZGYSHOWREMARK") };
}

// Column 1 takes keys.at(0) and column 17 keys.at(16); the range check keeps at() within the list.
QString zgyColumnKey(int column)
{
    if (column < 1 || column > 17)
        return QString();
    return zgyColumnKeys().at(column - 1);
}

bool zgyColumnShownFor(const QString &storedValue)
{
    return storedValue != QLatin1String("0");
}

// Stricter than zgyColumnShownFor: an empty value shows the column but leaves its box unticked.
bool zgyChooserTickedFor(const QString &storedValue)
{
    return storedValue == QLatin1String("1");
}

void applyZgyColumnVisibility(QTableView *table)
{
    const QStringList keys = zgyColumnKeys();
    for (int i = 0; i < keys.size(); ++i)
        table->setColumnHidden(i + 1, !zgyColumnShownFor(GetInidate(keys.at(i))));
    table->setColumnHidden(0, false);
    table->setColumnHidden(kZgyColumnCount - 1, false);
}
