/*
 * Turns texts into CSV bytes and saves a table widget through them. writeTableCsv collects the
 * visible cells, csvDocument feeds them to a CsvBuilder, and the builder passes each one to
 * appendField. That template holds the quoting and formula rules once, and its append argument
 * decides whether the result is UTF-8 bytes or, for csvField, a QString. The builder tracks
 * whether the current line has begun, so each line must be closed with endLine before the next one
 * starts.
 */
#include "csvexport.h"

#include "messageboxstyle.h"

#include <QSaveFile>
#include <QTableWidget>

namespace {

// Appends text to out in UTF-8, as QString::toUtf8 would write it; a text
// holding surrogates is left to toUtf8 itself.
void appendUtf8(QByteArray &out, const QChar *chars, int size)
{
    int at = out.size();
    // Three bytes is the most one UTF-16 unit needs outside surrogates, so the loop can write
    // without checking for room. The surplus is cut off at the end.
    out.resize(at + 3 * size);
    char *dst = out.data();
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x80) {
            dst[at++] = char(c);
        } else if (c < 0x800) {
            dst[at++] = char(0xC0 | (c >> 6));
            dst[at++] = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            // Drops the unused room, then converts everything from here on in one go. This is the
            // first surrogate met, so a pair is never split.
            out.resize(at);
            out += QString(chars + i, size - i).toUtf8();
            return;
        } else {
            // Three bytes for the rest: 款 (U+6B3E) becomes E6 AC BE.
            dst[at++] = char(0xE0 | (c >> 12));
            dst[at++] = char(0x80 | ((c >> 6) & 0x3F));
            dst[at++] = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(at);
}

// Appends text to out as one field: a leading apostrophe on what a
// spreadsheet would run as a formula, then quotes around fields holding a
// separator, a quote or a line break, with inner quotes doubled. One scan of
// the text decides both.
template <typename Out, typename Append> void appendField(Out &out, const QString &text, Append append)
{
    static const QChar quote(QLatin1Char('"'));
    static const QChar apostrophe(QLatin1Char('\''));
    const QChar *chars = text.constData();
    const int size = text.size();
    bool quoted = false;
    bool innerQuote = false;
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        // The quote, the comma and both line breaks all have codes up to the comma's, so one
        // comparison passes over letters, digits and Chinese text.
        if (c > ',')
            continue;
        if (c == '"') {
            quoted = true;
            innerQuote = true;
        } else if (c == ',' || c == '\n' || c == '\r') {
            quoted = true;
        }
    }
    // A cell starting with one of these is taken as a formula when opened.
    const ushort first = size > 0 ? chars[0].unicode() : 0;
    const bool formula = first == '=' || first == '+' || first == '-' || first == '@';
    // The opening quote comes before the apostrophe, which belongs to the field's content. The
    // text =A,"B" is written as "'=A,""B""".
    if (quoted)
        append(out, &quote, 1);
    if (formula)
        append(out, &apostrophe, 1);
    if (innerQuote) {
        int from = 0;
        for (int i = 0; i < size; ++i) {
            if (chars[i] == QLatin1Char('"')) {
                // Copies up to and including the quote, then adds a second one.
                append(out, chars + from, i + 1 - from);
                append(out, &quote, 1);
                from = i + 1;
            }
        }
        append(out, chars + from, size - from);
    } else {
        append(out, chars, size);
    }
    if (quoted)
        append(out, &quote, 1);
}

} // namespace

QString csvField(const QString &text)
{
    QString field;
    appendField(field, text, [](QString &out, const QChar *chars, int size) { out.append(chars, size); });
    return field;
}

CsvBuilder::CsvBuilder(int reserveBytes)
{
    // The three extra bytes are for the byte order mark, which is present even in a document
    // without lines.
    m_bytes.reserve(reserveBytes + 3);
    m_bytes += "\xEF\xBB\xBF";
}

void CsvBuilder::addField(const QString &text)
{
    // A flag rather than a look at the bytes, so an empty first field still counts: "" and "b"
    // give ",b".
    if (m_lineStarted)
        m_bytes += ',';
    m_lineStarted = true;
    appendField(m_bytes, text, appendUtf8);
}

void CsvBuilder::endLine()
{
    m_bytes += "\r\n";
    m_lineStarted = false;
}

void CsvBuilder::addLine(const QStringList &fields)
{
    for (const QString &f : fields)
        addField(f);
    endLine();
}

QByteArray CsvBuilder::document() const
{
    return m_bytes;
}

QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows)
{
    CsvBuilder csv;
    csv.addLine(header);
    for (const QStringList &row : rows)
        csv.addLine(row);
    return csv.document();
}

bool writeTableCsv(QWidget *parent, const QString &path, const QTableWidget *table, int columnCount, bool withRows)
{
    // The visible column numbers, gathered once so that the header and every row hold the same
    // fields in the same order.
    QList<int> columns;
    QStringList header;
    for (int c = 0; c < columnCount; ++c) {
        if (table->isColumnHidden(c))
            continue;
        columns << c;
        const QTableWidgetItem *h = table->horizontalHeaderItem(c);
        header << (h ? h->text() : QString());
    }
    QList<QStringList> rows;
    if (withRows) {
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList fields;
            for (int c : columns) {
                const QTableWidgetItem *item = table->item(r, c);
                // A cell without an item becomes an empty field, which keeps the later ones under
                // their heads.
                QString text = item ? item->text() : QString();
                text.remove(QLatin1Char('\n'));
                text.remove(QLatin1Char('\r'));
                fields << text;
            }
            rows << fields;
        }
    }

    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // The result needs no check here: after a failed write, commit returns false and the old
        // file stays.
        file.write(csvDocument(header, rows));
        if (file.commit())
            return true;
    }
    MessageBoxStyle::information(parent, QStringLiteral("警告"), QStringLiteral("文件打开失败！"));
    return false;
}
