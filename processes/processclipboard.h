#pragma once

// Processes on the system clipboard: the text a copy puts there (a compact
// JSON object with "version", "copiedAt", "count" and "processes"), how a
// paste or a view reads it back, the numbered list the view shows, and the
// view dialog itself. Readers take any JSON object with a "processes" array
// or a bare array, whichever program wrote it.

#include "records/processmerge.h"

#include <QDialog>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace ProcessClipboard {

enum class ReadState { Empty, Invalid, Ok };

// The clipboard text as compact JSON, copiedAt = now.
QString encode(const QJsonArray &processes);
// The process array of a clipboard text: Empty when the text is blank,
// Invalid when it is no JSON object or array; an object without a
// "processes" array gives Ok and an empty array.
ReadState decode(const QString &text, QJsonArray *processes);
// One numbered line per element ("1. name | 分类:… | …"). gynameFirst: the
// category part reads "gyname" before "categoryname" (the template editor);
// otherwise "categoryname", else the display name of a "category" key.
QString viewText(const QJsonArray &processes, bool gynameFirst);

enum class PasteChoice { Replace, Append, Cancel };
// "当前已有%1个工序，剪切板%2个工序，请选择覆盖或追加。" with "覆盖", "追加", "取消".
PasteChoice askPasteMode(QWidget *parent, int rows, int clipboardCount);

// A paste into a table of processes, decided before the table changes: the
// clipboard read, the replace-or-append question (asked only when the table
// has rows), and every pasted process named uniquely. On append the table's
// names are taken; `otherNames` are taken either way. `normalize` turns one
// clipboard object into the row the window adds.
struct PastePlan
{
    enum class Stop { None, Empty, Invalid, NoProcesses, Cancelled, NoneValid };
    Stop stop = Stop::None;
    bool replace = true;
    QJsonArray processes;
    int renamed = 0;
    // What the window tells the user when the paste stopped (empty when it
    // goes on or the user cancelled).
    QString stopText() const;
};
using Normalize = std::function<QJsonObject(const QJsonObject &source, MergeNames &names)>;
PastePlan planPaste(
    QWidget *parent, const QStringList &tableNames, const QStringList &otherNames, const Normalize &normalize);

// System clipboard, standard mode.
QString clipboardText();
void setClipboardText(const QString &text);
void clearClipboard();

} // namespace ProcessClipboard

class QTextEdit;

class ClipboardProcessViewDialog : public QDialog
{
    Q_OBJECT

public:
    ClipboardProcessViewDialog(const QString &text, QWidget *parent = nullptr);

    // Set by "清空"; the opener empties the clipboard then.
    bool isCleared() const { return m_cleared; }

private:
    bool m_cleared = false;
};
