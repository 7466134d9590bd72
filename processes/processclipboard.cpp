/*
 * Turns lists of processes into clipboard text and back, and works out what a paste will do before
 * a table is touched. The paste path runs from the raw text through parsing, the replace-or-append
 * question and a caller's normalizer, and ends in a plan that holds either rows to add or a reason
 * to stop. Nothing here changes a table, so a caller that drops a stopped plan keeps its rows. The
 * view dialog only shows a text and remembers that clearing was asked for.
 */
#include "processclipboard.h"

#include "records/processentry.h"

#include "common/messageboxstyle.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ProcessClipboard {

QString encode(const QJsonArray &processes)
{
    // The time is stored as a double because JSON numbers are doubles; milliseconds since the
    // epoch fit into one exactly.
    const QJsonObject data { { QStringLiteral("version"), 1 },
        { QStringLiteral("copiedAt"), double(QDateTime::currentMSecsSinceEpoch()) },
        { QStringLiteral("count"), processes.size() }, { QStringLiteral("processes"), processes } };
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// The output array is emptied before anything else, so a caller that ignores the returned state
// finds no leftovers after Empty or Invalid.
ReadState decode(const QString &text, QJsonArray *processes)
{
    *processes = QJsonArray();
    // Blank text has to be caught before the parser sees it, since it would fail there and be
    // reported as Invalid instead of Empty.
    if (text.trimmed().isEmpty())
        return ReadState::Empty;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        return ReadState::Invalid;
    if (doc.isArray())
        *processes = doc.array();
    else if (doc.object().value(QStringLiteral("processes")).isArray())
        *processes = doc.object().value(QStringLiteral("processes")).toArray();
    return ReadState::Ok;
}

namespace {

// The number of per-size groups a "multiprices" value stands for; -1 when
// the value says nothing (missing or another type).
int groupCount(const QJsonValue &value)
{
    // Both an array and a string holding JSON are counted: "[{},{}]" gives 2, a blank string 0. A
    // string that is no JSON array still says something, so it counts as 1. viewText prints the
    // part for counts above 0 only, which leaves out 0 and -1 alike.
    if (value.isArray())
        return value.toArray().size();
    if (!value.isString())
        return -1;
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return 1;
    return doc.array().size();
}

} // namespace

QString viewText(const QJsonArray &processes, bool gynameFirst)
{
    QStringList lines;
    for (int i = 0; i < processes.size(); ++i) {
        // An element that is no object becomes an empty one here. It still gets its line, named by
        // its position, so the numbers match the positions in the array.
        const QJsonObject p = processes.at(i).toObject();
        auto text = [&](const char *key) { return JsonValue::string(p.value(QLatin1String(key))); };
        QString name = text("zgyname").trimmed();
        if (name.isEmpty())
            name = QStringLiteral("生产工序%1").arg(i + 1);
        QStringList parts;
        QString category;
        if (gynameFirst) {
            category = text("gyname");
            if (category.isEmpty())
                category = text("categoryname");
        } else {
            category = text("categoryname");
            if (category.isEmpty())
                category = ProcessCategory::displayName(text("category"));
        }
        if (!category.isEmpty())
            parts << QStringLiteral("分类:%1").arg(category);
        if (!text("measure").isEmpty())
            parts << text("measure");
        if (!text("bundletype").isEmpty())
            parts << text("bundletype");
        if (!text("price").isEmpty())
            parts << QStringLiteral("单价:%1").arg(text("price"));
        if (!text("wage").isEmpty())
            parts << QStringLiteral("时薪:%1").arg(text("wage"));
        if (!text("secondprice").isEmpty())
            parts << QStringLiteral("第二单价:%1").arg(text("secondprice"));
        const int groups = groupCount(p.value(QStringLiteral("multiprices")));
        if (groups > 0)
            parts << QStringLiteral("分码单价:%1组").arg(groups);
        // The name is filled in last. With the order reversed, a name containing "%1" or "%2"
        // would itself be taken as a place for the number.
        QString line = QStringLiteral("%1. %2").arg(i + 1).arg(name);
        if (!parts.isEmpty())
            line += QStringLiteral(" | ") + parts.join(QStringLiteral(" | "));
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

PasteChoice askPasteMode(QWidget *parent, int rows, int clipboardCount)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("粘贴工序"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("当前已有%1个工序，剪切板%2个工序，请选择覆盖或追加。").arg(rows).arg(clipboardCount));
    QPushButton *overwrite = MessageBoxStyle::addOrangeButton(&box, QStringLiteral("覆盖"), QMessageBox::AcceptRole);
    QPushButton *append = MessageBoxStyle::addOkButton(&box, QStringLiteral("追加"), QMessageBox::ActionRole);
    QPushButton *cancel = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    // Escape and the window's close button count as 取消. A click on neither of the other two
    // buttons ends in Cancel below, so leaving the box does not change the table.
    box.setEscapeButton(cancel);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() == overwrite)
        return PasteChoice::Replace;
    if (box.clickedButton() == append)
        return PasteChoice::Append;
    return PasteChoice::Cancel;
}

QString PastePlan::stopText() const
{
    switch (stop) {
    case Stop::Empty:
        return QStringLiteral("剪切板为空，无法粘贴工序");
    case Stop::Invalid:
        return QStringLiteral("剪切板内容不是有效的工序数据");
    case Stop::NoProcesses:
        return QStringLiteral("剪切板没有可粘贴的工序");
    case Stop::NoneValid:
        return QStringLiteral("剪切板中没有有效的工序数据");
    case Stop::None:
    case Stop::Cancelled:
        break;
    }
    return QString();
}

// Each early return sets a stop reason first, which the caller must test before it uses the rows.
// The normalizer runs last, once the choice is known, because that choice decides which names
// count as taken.
PastePlan planPaste(
    QWidget *parent, const QStringList &tableNames, const QStringList &otherNames, const Normalize &normalize)
{
    PastePlan plan;
    QJsonArray source;
    switch (decode(clipboardText(), &source)) {
    case ReadState::Empty:
        plan.stop = PastePlan::Stop::Empty;
        return plan;
    case ReadState::Invalid:
        plan.stop = PastePlan::Stop::Invalid;
        return plan;
    case ReadState::Ok:
        break;
    }
    if (source.isEmpty()) {
        plan.stop = PastePlan::Stop::NoProcesses;
        return plan;
    }
    const int rows = tableNames.size();
    // With an empty table there is nothing to lose, so no question is asked and replace keeps its
    // default of true. The box is told the raw element count, including elements that are no
    // objects and are skipped further down.
    if (rows > 0) {
        const PasteChoice choice = askPasteMode(parent, rows, source.size());
        if (choice == PasteChoice::Cancel) {
            plan.stop = PastePlan::Stop::Cancelled;
            return plan;
        }
        plan.replace = choice == PasteChoice::Replace;
    }
    MergeNames names;
    // On replace the table's rows will go, so their names are free again and are not entered. On
    // append they are entered trimmed, and the counter starts one past the rows: 3 rows give 4.
    if (!plan.replace) {
        for (const QString &name : tableNames) {
            if (!name.trimmed().isEmpty())
                names.inUse.insert(name.trimmed());
        }
        names.counter = rows + 1;
    }
    for (const QString &name : otherNames) {
        if (!name.isEmpty())
            names.inUse.insert(name);
    }
    // One names object is handed to each call in turn, so what the normalizer records for one
    // process is there for the next. This is how two equal names within the clipboard can be told
    // apart.
    for (const QJsonValue &v : source) {
        if (v.isObject())
            plan.processes.append(normalize(v.toObject(), names));
    }
    if (plan.processes.isEmpty())
        plan.stop = PastePlan::Stop::NoneValid;
    plan.renamed = names.adjusted;
    return plan;
}

QString clipboardText()
{
    // The mode is named because some platforms, such as X11, also keep a separate mouse selection,
    // which is left alone here.
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void clearClipboard()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

} // namespace ProcessClipboard

ClipboardProcessViewDialog::ClipboardProcessViewDialog(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("剪切板工序"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("clipboardText"));
    view->setReadOnly(true);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    // Set as plain text so that markup in a process name is shown as typed and not rendered.
    view->setPlainText(text);
    view->setMinimumHeight(320);
    // The view may take three quarters of the usable screen height but no less than 380: 1040
    // gives 780, and 400 would give 300 and is raised to 380. The floor stays above the minimum
    // height of 320 set before. Without a screen the limit is 620.
    int maxHeight = 620;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maxHeight = std::max(380, int(screen->availableGeometry().height() * 3 / 4.0));
    view->setMaximumHeight(maxHeight);
    layout->addWidget(view);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("btnClear"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    row->addWidget(clear);
    row->addWidget(ok);
    layout->addLayout(row);

    // The flag is set before accept() ends the opener's exec(), and the opener reads it
    // afterwards.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_cleared = true;
        accept();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setStyleSheet(
        QStringLiteral("QDialog { background-color: #ffffff; }"
                       "QTextEdit { border: 1px solid #dcdcdc; border-radius: 6px; padding: 8px; font-size: 13px;"
                       " background-color: #fafafa; }"
                       "QPushButton#btnOk { background-color: #28b8a1; color: white; border: none; border-radius: 6px;"
                       " padding: 8px 24px; font-size: 14px; }"
                       "QPushButton#btnOk:hover { background-color: #239688; }"
                       "QPushButton#btnClear { background-color: #f5f5f5; color: #666666; border: 1px solid #e0e0e0;"
                       " border-radius: 6px; padding: 8px 24px; font-size: 14px; }"
                       "QPushButton#btnClear:hover { background-color: #eeeeee; color: #333333; }"));
}
