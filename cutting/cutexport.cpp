#include "cutexport.h"

#include "base/settings.h"
#include "common/csvexport.h"
#include "common/messageboxstyle.h"
#include "common/uiseam.h"

#include <QTableWidget>

QString cutSheetFileName(const QString &style, const QString &orderid, const QString &batch)
{
    QString name
        = style + QLatin1Char('_') + orderid + QStringLiteral("_床号") + batch + QStringLiteral("_裁床数据.csv");
    // The parts come from the order: none of them may point the file into
    // another folder or name a file the system refuses.
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    while (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name;
}

CutListExport::CutListExport(Host host)
    : m_host(std::move(host))
{
}

void CutListExport::save()
{
    const QString dir = GetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR"));
    QTableWidget *table = m_host.table;
    if (!m_host.showingRows() || table->rowCount() == 0 || !table->item(0, COL_BATCH)) {
        MessageBoxStyle::information(
            m_host.window, QStringLiteral("温馨提示"), QStringLiteral("请先录入扎数据后再保存"));
        return;
    }
    const QString batch = firstBatchShown(table);
    // Without a remembered folder the dialog starts in its own, not in "/".
    const QString name = cutSheetFileName(m_host.style, m_host.orderid, batch);
    const QString proposed = dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
    const QString path = UiSeam::getSaveFileName(
        m_host.window, QStringLiteral("保存文件"), proposed, QStringLiteral("CSV文件(*.csv)"));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        SetInidate(QStringLiteral("FILE/PROGRESSSELECTDIR"), path.left(slash));
    if (path.isEmpty())
        return;
    // The shared writer quotes and guards each field; the table is left as shown.
    writeTableCsv(m_host.window, path, table, COL_COUNT, true);
}
