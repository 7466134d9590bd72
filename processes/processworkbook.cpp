/*
 * Writes an order's processes to an Excel sheet and reads such a sheet back into process objects.
 * Both directions share the row and column constants and the two column tables, so a column
 * changed there changes for export and import alike. write takes the lists category by category. A
 * reader first asks isProcessTemplate whether the selected sheet has the expected titles, then
 * calls read, which repairs invalid cells with defaults and collects a warning for each repair
 * instead of failing.
 */
#include "processworkbook.h"

#include "records/processentry.h"

#include "common/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ProcessWorkbook {

namespace {

// Written to A1 and compared again on import, so files exported under another title would no
// longer be accepted.
const QString kTitle = QStringLiteral("工序数据");
// Must equal the number of entries in columnTitles(), which is indexed with at() up to this bound.
constexpr int kColumns = 13;
// Rows and columns count from 1 here. The merged title takes row 1, row 2 stays blank and the
// processes start right below the column titles.
constexpr int kTitleRow = 3;
constexpr int kFirstDataRow = 4;

// The sheet has no column for these fields; read adds them to each process as empty strings.
const char *const kPlaceholders[] = { "date", "desc", "duration", "loss", "num", "status", "work", "workerid" };

// Columns C to F: taken as read.
const struct
{
    int column;
    const char *key;
} kFreeColumns[] = { { 3, "price" }, { 4, "secondprice" }, { 5, "wage" }, { 6, "content" } };

// Columns G to L: one of a closed set, else the default with a warning.
struct ChoiceColumn
{
    int column;
    const char *key;
    const char *label;
    // A function instead of a list: the texts are fetched when a row is checked, not while this
    // table is being initialised.
    const QStringList &(*choices)();
    // Used as it stands, without a check against choices.
    const char *fallback;
};
const ChoiceColumn kChoiceColumns[] = {
    { 7, "measure", "计量方式", &ProcessTexts::measureTypes, "计件方式" },
    { 8, "bundletype", "是否分扎", &ProcessTexts::bundleTypes, "分扎登记" },
    { 9, "limit", "防错限制", &ProcessTexts::limitTypes, "多次登记但不超总数" },
    { 10, "autonum", "自动上数", &ProcessTexts::autoNumTypes, "自动填入裁床数量" },
    { 11, "showallbundle", "扎号显示", &ProcessTexts::showAllBundleTypes, "只显示扫码扎" },
    { 12, "hideprice", "隐藏工价", &ProcessTexts::hidePriceTypes, "不隐藏工价" },
};

} // namespace

const QStringList &columnTitles()
{
    static const QStringList titles { QStringLiteral("工序名称"), QStringLiteral("所属分类"),
        QStringLiteral("计件单价"), QStringLiteral("第二单价"), QStringLiteral("计时时薪"), QStringLiteral("工序备注"),
        QStringLiteral("计量方式"), QStringLiteral("是否分扎"), QStringLiteral("防错限制"), QStringLiteral("自动上数"),
        QStringLiteral("扎号显示"), QStringLiteral("隐藏工价"), QStringLiteral("分码单价") };
    return titles;
}

QString suggestedFileName(const QString &style, const QDateTime &when)
{
    // The two-argument arg replaces both places in one pass, so a style that itself contains "%2"
    // is not mistaken for the place of the time.
    QString name = QStringLiteral("工序模版_%1_%2.xlsx").arg(style, when.toString(QStringLiteral("yyyyMMdd_hhmmss")));
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name) {
        // A style "A/B" thus gives "工序模版_A_B_…", and the slash cannot be taken for a folder.
        if (reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    int start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    return name.mid(start);
}

bool write(const QJsonObject &orderData, const QString &path)
{
    Workbook book;
    Workbook::Format title;
    title.bold = true;
    title.fontSize = 14;
    title.align = Workbook::Align::Center;
    Workbook::Format header;
    header.bold = true;
    header.fill = QColor(220, 220, 220);
    header.thinBorder = true;
    header.align = Workbook::Align::Center;
    Workbook::Format data;
    data.thinBorder = true;
    data.align = Workbook::Align::Center;

    book.write(1, 1, kTitle, title);
    book.mergeCells(1, 1, 1, kColumns);
    for (int c = 0; c < kColumns; ++c) {
        book.write(kTitleRow, c + 1, columnTitles().at(c), header);
        book.setColumnWidth(c + 1, 15);
    }
    int row = kFirstDataRow;
    for (const QString &key : ProcessCategory::keys()) {
        // A missing list yields an empty array and therefore no rows.
        for (const QJsonValue &v : orderData.value(key).toArray()) {
            const QJsonObject p = v.toObject();
            auto text = [&](const char *k) { return JsonValue::string(p.value(QLatin1String(k))); };
            book.write(row, 1, text("zgyname"), data);
            book.write(row, 2, ProcessCategory::displayName(key), data);
            for (const auto &f : kFreeColumns)
                book.write(row, f.column, text(f.key), data);
            for (const auto &c : kChoiceColumns)
                book.write(row, c.column, text(c.key), data);
            const QJsonArray groups = p.value(QStringLiteral("multiprices")).toArray();
            // The groups go into one cell as compact JSON, which read parses again. An empty list
            // becomes an empty cell, and read turns that back into an empty list without a
            // warning.
            book.write(row, 13,
                groups.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact)),
                data);
            ++row;
        }
    }
    return book.saveAs(path);
}

bool isProcessTemplate(const Workbook &book)
{
    // The titles are compared after trimming, so stray blanks around them do no harm, but all
    // thirteen must stand in their own columns. The process rows are not looked at.
    if (!book.read(1, 1).isValid() || book.text(1, 1).trimmed() != kTitle)
        return false;
    for (int c = 0; c < kColumns; ++c) {
        if (!book.read(kTitleRow, c + 1).isValid() || book.text(kTitleRow, c + 1).trimmed() != columnTitles().at(c))
            return false;
    }
    return true;
}

Result read(const Workbook &book)
{
    Result result;
    const QString defaultKey = ProcessCategory::keys().first();
    const QString defaultName = ProcessCategory::displayName(defaultKey);
    for (int row = kFirstDataRow;; ++row) {
        const QString name = book.text(row, 1);
        // The first empty name ends the list: with names in rows 4, 5 and 7 the result has two
        // processes, and row 7 is not reached.
        if (name.isEmpty())
            break;
        const QString line = QString::number(row);
        QJsonObject p;
        p.insert(QStringLiteral("zgyname"), name);
        QString category = book.text(row, 2);
        if (category.isEmpty()) {
            category = defaultName;
            result.warnings << QStringLiteral("第 %1 行: 分类为空，已设为默认值\"%2\"").arg(line, defaultName);
        }
        for (const auto &f : kFreeColumns)
            p.insert(QLatin1String(f.key), book.text(row, f.column));
        for (const auto &c : kChoiceColumns) {
            const QString value = book.text(row, c.column);
            const QString label = QString::fromUtf8(c.label);
            const QString fallback = QString::fromUtf8(c.fallback);
            if (value.isEmpty()) {
                p.insert(QLatin1String(c.key), fallback);
                result.warnings << QStringLiteral("第 %1 行: %2为空，已设为默认值\"%3\"").arg(line, label, fallback);
            } else if (c.choices().contains(value)) {
                // The match is exact; a text outside the list is replaced, but the row itself is
                // kept.
                p.insert(QLatin1String(c.key), value);
            } else {
                p.insert(QLatin1String(c.key), fallback);
                result.warnings
                    << QStringLiteral("第 %1 行: %2 \"%3\" 无效，已设为默认值\"%4\"").arg(line, label, value, fallback);
            }
        }
        const QString multi = book.text(row, 13).trimmed();
        QJsonArray groups;
        if (!multi.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(multi.toUtf8(), &error);
            // Broken JSON and valid JSON that is not an array, such as "{}", are treated alike: a
            // warning and no groups.
            if (error.error == QJsonParseError::NoError && doc.isArray())
                groups = doc.array();
            else
                result.warnings << QStringLiteral("第 %1 行: 分码单价格式无效，已忽略").arg(line);
        }
        p.insert(QStringLiteral("multiprices"), groups);
        for (const char *key : kPlaceholders)
            p.insert(QLatin1String(key), QString());
        QString key = ProcessCategory::keyOf(category);
        // An empty category was replaced by the default name above and goes through the same
        // lookup. A name without a key moves the process to the first category instead of dropping
        // it.
        if (key.isEmpty()) {
            result.warnings << QStringLiteral("第 %1 行: 分类 \"%2\" 无效，已设为默认分类").arg(line, category);
            key = defaultKey;
        }
        result.rows.append({ key, p });
        // The loop head has no upper bound, so a sheet filled to its last row stops here.
        if (row >= Workbook::maxRows)
            break;
    }
    return result;
}

} // namespace ProcessWorkbook
