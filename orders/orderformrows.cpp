/*
 * Turns stored processes into rows of texts and back without keeping state; rowOf and processOf
 * address the columns by position, so a column moved in one must move in the other, while listsOf
 * runs processOf over the three tables and counts the results by registration mode.
 */
#include "orderformrows.h"

#include <QJsonDocument>
#include <QSet>

namespace OrderFormRows {

QStringList rowOf(const QJsonObject &process)
{
    auto text = [&process](const char *key) { return JsonValue::string(process.value(QLatin1String(key))); };
    const QString measure = text("measure");
    // A measure that is neither rate keeps this text, and processOf later hands it to setPay as
    // the pay cell.
    QString pay = QStringLiteral("无");
    if (measure == ProcessTexts::pieceRate())
        pay = text("price");
    else if (measure == ProcessTexts::timeRate())
        pay = text("wage");
    const QJsonArray groups = process.value(QStringLiteral("multiprices")).toArray();
    return { text("zgyname"), measure, pay, text("bundletype"), text("limit"), text("autonum"), text("showallbundle"),
        text("hideprice"), text("secondprice"), text("content"),
        QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Indented)) };
}

QJsonArray groupsOf(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Empty or malformed text parses to a null document, which, like a JSON object, ends up as an
    // empty array.
    return doc.isArray() ? doc.array() : QJsonArray();
}

ProcessEntry processOf(const QStringList &row)
{
    // A column past the end of a short row reads as a null string, since at() needs a valid index.
    auto cell = [&row](int c) { return c < row.size() ? row.at(c) : QString(); };
    ProcessEntry e;
    e.zgyname = cell(0);
    // The row holds what the order stored: a second price or per-size groups
    // kept with another measure go back as they came.
    e.setPay(cell(1), cell(2), cell(8), groupsOf(cell(10)));
    e.bundletype = cell(3);
    e.limit = cell(4);
    e.autonum = cell(5);
    e.showallbundle = cell(6);
    e.hideprice = cell(7);
    e.content = cell(9);
    return e;
}

QString firstRepeatedName(const QList<QStringList> &namesPerList)
{
    QSet<QString> seen;
    for (const QStringList &names : namesPerList) {
        for (const QString &name : names) {
            QString key = name.trimmed();
            // Two blank names repeat each other and return a non-null empty key, while the result
            // for no repeat is a null string.
            if (key.isNull())
                key = QLatin1String("");
            if (seen.contains(key))
                return key;
            seen.insert(key);
        }
    }
    return QString();
}

ProcessLists listsOf(const QList<QStringList> &bcpgy, const QList<QStringList> &cpgf, const QList<QStringList> &cpgy)
{
    ProcessLists lists;
    int perBundle = 0;
    int others = 0;
    auto fill = [&](const QList<QStringList> &rows, QJsonArray *out) {
        for (const QStringList &row : rows) {
            const ProcessEntry e = processOf(row);
            if (e.bundletype == QStringLiteral("分扎登记"))
                ++perBundle;
            else
                ++others;
            out->append(e.toJson());
        }
    };
    fill(bcpgy, &lists.bcpgy);
    fill(cpgf, &lists.cpgf);
    fill(cpgy, &lists.cpgy);
    lists.allzgynum = perBundle;
    // Two 分扎登记 rows and three others give allzgynum 2 and otherzgynum 4.
    lists.otherzgynum = 1 + others;
    return lists;
}

} // namespace OrderFormRows
