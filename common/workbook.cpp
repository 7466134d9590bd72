/*
 * Reads and writes xlsx workbooks through a model held in memory. WorkbookReader unzips a book,
 * follows its relationship files to the styles, shared strings and sheets, and fills the model;
 * saveAs hands the model to libxlsxwriter and renames the finished temporary file over the target.
 * A sheet keeps its cells as small records in a flat list, with texts in one UTF-8 pool or as
 * indexes into the shared strings, and sorts that list only when it must be searched or saved.
 * Rows and columns count from 1 here and from 0 in libxlsxwriter.
 */
#include "workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <type_traits>

#include <unzip.h>
#include <xlsxwriter.h>

namespace {

// From this many cells on, a book is saved row by row (see saveAs).
constexpr size_t rowByRowCells = 250000;

// Used both to check a name and to clean one, so a cleaned name holds none of these.
const QString forbiddenSheetChars = QStringLiteral("/\\?*[]:");

// Whole numbers print without a fraction or exponent, 12.0 as "12"; the bound keeps the cast to
// qint64 in range. Others get 15 significant digits, which hides binary rounding: 0.1 + 0.2 reads
// as "0.3".
QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

bool isNumberType(const QVariant &v)
{
    // The cast is needed because some of these types, Float and Long among them, have no name in
    // QVariant::Type.
    switch (int(v.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// "AB12" -> row 12, column 28. False for anything else or outside the grid.
bool parseCellRef(QStringView ref, int *row, int *column)
{
    int i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        // Letters count in base 26 with A as 1 and no zero: "AB" is 1 * 26 + 2 = 28. The limit is
        // checked inside the loop, so a long run of letters cannot overflow.
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > Workbook::maxColumns)
            return false;
        ++i;
    }
    // Both halves are required: "12" stops with no letter read, "AB" with no digit left.
    if (i == 0 || i == ref.size())
        return false;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        const QChar c = ref.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        r = r * 10 + (c.unicode() - '0');
        if (r > Workbook::maxRows)
            return false;
    }
    // Row 0 does not exist. The results are set only after this last test, so a caller's own
    // values survive a failure.
    if (r < 1)
        return false;
    *row = int(r);
    *column = int(col);
    return true;
}

// Appends text as UTF-8 (as QString::toUtf8 gives it: "?" for a surrogate
// without its pair) and a closing 0, without a buffer of its own.
void appendUtf8(std::string &out, const QString &text)
{
    const size_t start = out.size();
    // Room for the worst case: three bytes for each UTF-16 unit, since a surrogate pair needs four
    // bytes for its two units, and one for the closing 0.
    out.resize(start + size_t(text.size()) * 3 + 1);
    char *dst = &out[start];
    const ushort *src = text.utf16();
    const ushort *const end = src + text.size();
    while (src != end) {
        // By length: "A" stays one byte, "床" (U+5E8A) becomes E5 BA 8A.
        const uint u = *src++;
        if (u < 0x80) {
            *dst++ = char(u);
        } else if (u < 0x800) {
            *dst++ = char(0xC0 | (u >> 6));
            *dst++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *dst++ = char(0xE0 | (u >> 12));
            *dst++ = char(0x80 | ((u >> 6) & 0x3F));
            *dst++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // Takes the second half of the pair as well, so src moves on by two: D83D DE00 is
            // U+1F600 and is written as F0 9F 98 80.
            const uint c = QChar::surrogateToUcs4(ushort(u), *src++);
            *dst++ = char(0xF0 | (c >> 18));
            *dst++ = char(0x80 | ((c >> 12) & 0x3F));
            *dst++ = char(0x80 | ((c >> 6) & 0x3F));
            *dst++ = char(0x80 | (c & 0x3F));
        } else {
            *dst++ = '?';
        }
    }
    *dst++ = 0;
    // Cuts the spare room. The closing 0 is part of the new size, so callers that want the text's
    // length subtract one.
    out.resize(size_t(dst - out.data()));
}

// QStringRef::toInt, with a short way for the plain digits that fill a sheet.
int toInt(QStringRef text, bool *ok = nullptr)
{
    const int n = text.size();
    // Nine digits reach 999999999 at most, which fits an int, so the loop needs no overflow check.
    // Empty or longer text, signs and spaces go to Qt's own conversion.
    if (n == 0 || n > 9)
        return text.toInt(ok);
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return text.toInt(ok);
        value = value * 10 + (c - '0');
    }
    if (ok)
        *ok = true;
    return value;
}

// Resolves a relationship target against the folder of the part that names it.
QString resolvePart(const QString &baseFolder, const QString &target)
{
    // Names in the archive have no leading slash. With the folder "xl/", "worksheets/sheet1.xml"
    // becomes "xl/worksheets/sheet1.xml" and "/xl/styles.xml" becomes "xl/styles.xml".
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
    path = QDir::cleanPath(path);
    // A target that climbs above the root is held at the root: "../../a.xml" from "xl/" cleans to
    // "../a.xml" and ends as "a.xml".
    while (path.startsWith(QLatin1String("../")))
        path = path.mid(3);
    return path;
}

// Built-in number formats that show a date or a time: the common ones and
// the East Asian date formats a Chinese spreadsheet program stores without
// writing their codes.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date or a time when, outside quoted text, escaped
// characters and bracketed parts (colours, conditions, locales), it holds
// one of y, m, d, h or s. Only the first section counts.
bool isDateFormatCode(const QString &code)
{
    // "[Red]0.00" is no date, because the d stands inside brackets; "0.00;d" is none either,
    // because the scan ends at the semicolon. In yyyy"年" the first y already decides.
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (bracket) {
            bracket = c != QLatin1Char(']');
            continue;
        }
        switch (c.unicode()) {
        case '"':
            quoted = true;
            // This continue goes to the next character of the code; a break would fall through to
            // the letter test below.
            continue;
        case '[':
            bracket = true;
            continue;
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is shown (or repeated) as is
            continue;
        case ';':
            return false;
        default:
            break;
        }
        const char16_t l = c.toLower().unicode();
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's')
            return true;
    }
    return false;
}

// Row 12, column 28 -> "AB12".
QString cellReference(int row, int column)
{
    QString letters;
    // The minus one is there because no letter stands for zero: 28 gives B (27 % 26 = 1) and
    // leaves 1, which gives A. 26 gives Z and leaves 0.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(ushort('A' + (c - 1) % 26)));
    return letters + QString::number(row);
}

// minizip is loaded when a book is first read, as libxlsxwriter is on the
// first save: most sessions read no workbook.
struct MinizipLibrary
{
    // The types come from the library's header, so the pointers keep its signatures without the
    // program being linked to it. The leading :: is needed because the members bear the same
    // names.
    decltype(&::unzOpen64) unzOpen64 = nullptr;
    decltype(&::unzClose) unzClose = nullptr;
    decltype(&::unzLocateFile) unzLocateFile = nullptr;
    decltype(&::unzOpenCurrentFile) unzOpenCurrentFile = nullptr;
    decltype(&::unzReadCurrentFile) unzReadCurrentFile = nullptr;
    decltype(&::unzCloseCurrentFile) unzCloseCurrentFile = nullptr;
    bool loaded = false;
    QString error;
};

// Loads the C library `soname` and fills `lib`'s function pointers through
// `resolveAll(resolve)`; lib.loaded tells whether every one was found.
template <typename Library, typename ResolveAll> Library loadLibrary(const char *soname, ResolveAll resolveAll)
{
    Library lib;
    // A QLibrary does not unload its file when it is destroyed, so the function pointers outlive
    // this local.
    QLibrary file(QString::fromLatin1(soname));
    if (!file.load()) {
        lib.error = file.errorString();
        return lib;
    }
    bool all = true;
    resolveAll(lib, [&](auto &function, const char *name) {
        // resolve() returns a plain function pointer; the cast takes the type of the member being
        // filled, so a member listed under the wrong name would still compile.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
        all &= function != nullptr;
    });
    lib.loaded = all;
    if (!all)
        lib.error = QStringLiteral("%1 lacks a function the workbook uses").arg(file.fileName());
    return lib;
}

const MinizipLibrary &unz()
{
    // Loaded once per process. A failed load is kept too: later reads report the same error
    // instead of trying again.
    static const MinizipLibrary library = loadLibrary<MinizipLibrary>(TESS_MINIZIP_SONAME, [](auto &lib, auto resolve) {
        resolve(lib.unzOpen64, "unzOpen64");
        resolve(lib.unzClose, "unzClose");
        resolve(lib.unzLocateFile, "unzLocateFile");
        resolve(lib.unzOpenCurrentFile, "unzOpenCurrentFile");
        resolve(lib.unzReadCurrentFile, "unzReadCurrentFile");
        resolve(lib.unzCloseCurrentFile, "unzCloseCurrentFile");
    });
    return library;
}

// The archive handle is a plain void pointer, so the unique_ptr that holds it needs this to close
// it on each way out of the reader.
struct ZipCloser
{
    void operator()(void *zip) const
    {
        if (zip)
            unz().unzClose(zip);
    }
};

// libxlsxwriter, with the OpenSSL library it needs, is loaded when a book is
// first saved, not when the program starts: the two are the largest share of
// the libraries loaded before the login window shows, and most sessions
// write no workbook.
struct XlsxWriterLibrary
{
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_font_size) format_set_font_size = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_border) format_set_border = nullptr;
    decltype(&::format_set_pattern) format_set_pattern = nullptr;
    decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
    bool loaded = false;
    QString error;
};

const XlsxWriterLibrary &lxw()
{
    static const XlsxWriterLibrary library
        = loadLibrary<XlsxWriterLibrary>(TESS_XLSXWRITER_SONAME, [](auto &lib, auto resolve) {
              resolve(lib.workbook_new_opt, "workbook_new_opt");
              resolve(lib.workbook_add_format, "workbook_add_format");
              resolve(lib.workbook_add_worksheet, "workbook_add_worksheet");
              resolve(lib.workbook_close, "workbook_close");
              resolve(lib.format_set_bold, "format_set_bold");
              resolve(lib.format_set_font_size, "format_set_font_size");
              resolve(lib.format_set_align, "format_set_align");
              resolve(lib.format_set_border, "format_set_border");
              resolve(lib.format_set_pattern, "format_set_pattern");
              resolve(lib.format_set_bg_color, "format_set_bg_color");
              resolve(lib.format_set_num_format, "format_set_num_format");
              resolve(lib.worksheet_set_column, "worksheet_set_column");
              resolve(lib.worksheet_write_number, "worksheet_write_number");
              resolve(lib.worksheet_write_blank, "worksheet_write_blank");
              resolve(lib.worksheet_write_boolean, "worksheet_write_boolean");
              resolve(lib.worksheet_write_string, "worksheet_write_string");
              resolve(lib.worksheet_merge_range, "worksheet_merge_range");
              resolve(lib.lxw_strerror, "lxw_strerror");
          });
    return library;
}

// workbook_close writes the file as well as freeing the workbook, so dropping an unfinished one
// still leaves a file behind; saveAs removes it.
struct LxwCloser
{
    void operator()(lxw_workbook *wb) const
    {
        if (wb)
            lxw().workbook_close(wb);
    }
};

} // namespace

// Reads the parts of one workbook file into a Workbook.
class WorkbookReader
{
public:
    explicit WorkbookReader(Workbook &target)
        : m_book(target)
    {
    }

    // The order matters: cells need the date styles, the shared strings and the date system, so
    // styles, strings and the sheet list are read before any sheet. On failure some sheets may
    // already be in the book; Workbook::load clears them.
    bool read(const QString &path)
    {
        if (!QFileInfo(path).isFile())
            return fail(QStringLiteral("file not found"));
        if (!unz().loaded)
            return fail(QStringLiteral("the zip library could not be loaded: %1").arg(unz().error));
        m_zip.reset(unz().unzOpen64(QFile::encodeName(path).constData()));
        if (!m_zip)
            return fail(QStringLiteral("not a zip archive"));

        // The usual place, kept when the archive has no root relationships or they name no office
        // document.
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        QByteArray data;
        if (entry(QStringLiteral("_rels/.rels"), &data, false)) {
            const auto rels = relationships(data, QString());
            for (const auto &r : rels) {
                if (r.type.endsWith(QLatin1String("/officeDocument")))
                    workbookPart = r.target;
            }
        } else if (!m_error.isEmpty()) {
            // entry() returns false both for a part that is absent and for one that cannot be
            // read; only the second leaves an error. The optional parts below are told apart in
            // the same way.
            return false;
        }
        // "xl/workbook.xml" gives the folder "xl/" and the relationships part
        // "xl/_rels/workbook.xml.rels". Without a slash the folder is empty and the name stays
        // whole.
        const int slash = workbookPart.lastIndexOf(QLatin1Char('/'));
        const QString folder = workbookPart.left(slash + 1);
        const QString relsPart
            = folder + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) + QStringLiteral(".rels");

        QByteArray workbookXml, relsXml;
        if (!entry(workbookPart, &workbookXml, true))
            return fail(m_error.isEmpty() ? QStringLiteral("no workbook part") : m_error);
        if (!entry(relsPart, &relsXml, true))
            return fail(m_error.isEmpty() ? QStringLiteral("no workbook relationships") : m_error);

        const auto rels = relationships(relsXml, folder);
        // relationships() returns what it could read and leaves a fault in m_error, so this test
        // also catches one from the root relationships above.
        if (!m_error.isEmpty())
            return false;
        QString sharedPart;
        QString stylesPart;
        QHash<QString, QString> targetById;
        for (const auto &r : rels) {
            targetById.insert(r.id, r.target);
            if (r.type.endsWith(QLatin1String("/sharedStrings")))
                sharedPart = r.target;
            else if (r.type.endsWith(QLatin1String("/styles")))
                stylesPart = r.target;
        }
        // A book without styles still loads; its dates then stay plain numbers, as no cell format
        // is known to show dates.
        if (!stylesPart.isEmpty()) {
            QByteArray stylesXml;
            if (entry(stylesPart, &stylesXml, false)) {
                if (!readStyles(stylesXml))
                    return false;
            } else if (!m_error.isEmpty()) {
                return false;
            }
        }
        if (!sharedPart.isEmpty()) {
            QByteArray sharedXml;
            if (entry(sharedPart, &sharedXml, false)) {
                if (!readSharedStrings(sharedXml))
                    return false;
            } else if (!m_error.isEmpty()) {
                return false;
            }
        }

        QVector<QPair<QString, QString>> sheets; // name, part
        if (!readSheetList(workbookXml, targetById, &sheets))
            return false;
        if (sheets.isEmpty())
            return fail(QStringLiteral("the workbook has no sheet"));
        for (const auto &s : sheets) {
            // Lives for one turn of the loop, so only one inflated sheet is held at a time.
            QByteArray xml;
            if (!entry(s.second, &xml, true))
                return fail(m_error.isEmpty() ? QStringLiteral("missing sheet part %1").arg(s.second) : m_error);
            Workbook::Sheet sheet;
            sheet.name = s.first;
            // The sheet gets the list itself, because its cells hold only indexes into it and must
            // be readable after this reader is gone.
            sheet.shared = m_shared;
            if (!readSheet(xml, &sheet))
                return false;
            m_book.m_sheets.push_back(std::move(sheet));
        }
        return true;
    }

    QString error() const { return m_error; }

private:
    struct Relationship
    {
        QString id, type, target;
    };

    // Keeps the first reason, the one closest to the cause, when callers further out report a
    // failure of their own. Returns false so that it can end a function in one statement.
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    // One entry of the archive, at most Workbook::maxEntryBytes once
    // inflated (the size the archive claims is not trusted). A missing entry
    // returns false with no error unless it is required.
    bool entry(const QString &name, QByteArray *out, bool required)
    {
        out->clear();
        void *zip = m_zip.get();
        // The 2 asks minizip to ignore case: part names in such a package do not differ by case
        // alone.
        if (unz().unzLocateFile(zip, name.toUtf8().constData(), 2) != UNZ_OK) {
            if (required)
                fail(QStringLiteral("missing part %1").arg(name));
            return false;
        }
        if (unz().unzOpenCurrentFile(zip) != UNZ_OK)
            return fail(QStringLiteral("cannot open part %1").arg(name));
        char buffer[65536];
        bool ok = true;
        for (;;) {
            // Gives the number of bytes read, 0 at the end of the entry and a negative number on
            // an error.
            const int n = unz().unzReadCurrentFile(zip, buffer, sizeof buffer);
            if (n < 0) {
                ok = fail(QStringLiteral("damaged part %1").arg(name));
                break;
            }
            if (n == 0)
                break;
            // Tested before the bytes are added, so the buffer does not pass the limit even by one
            // block.
            if (out->size() + qint64(n) > Workbook::maxEntryBytes) {
                ok = fail(QStringLiteral("part %1 is too large").arg(name));
                break;
            }
            out->append(buffer, n);
        }
        // A bad checksum shows only when the entry is closed.
        if (unz().unzCloseCurrentFile(zip) != UNZ_OK && ok)
            ok = fail(QStringLiteral("damaged part %1").arg(name));
        // Bytes read before the fault are dropped, so a false result never comes with half a part.
        if (!ok)
            out->clear();
        return ok;
    }

    QVector<Relationship> relationships(const QByteArray &xml, const QString &folder)
    {
        QVector<Relationship> out;
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != QLatin1String("Relationship"))
                continue;
            const auto a = x.attributes();
            // An external target is an address outside the archive and names no part that could be
            // opened.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out.append({ a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                resolvePart(folder, a.value(QLatin1String("Target")).toString()) });
        }
        if (x.hasError())
            fail(QStringLiteral("bad relationships: %1").arg(x.errorString()));
        return out;
    }

    bool readSheetList(
        const QByteArray &xml, const QHash<QString, QString> &targetById, QVector<QPair<QString, QString>> *sheets)
    {
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("workbookPr")) {
                // Tells which day the date numbers count from, for the whole book; readCell passes
                // it to dateFromSerial.
                const auto v = x.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                continue;
            }
            if (!x.isStartElement() || x.name() != QLatin1String("sheet"))
                continue;
            const auto attrs = x.attributes();
            QString id;
            // The attribute is written with a namespace prefix, usually r:id. name() leaves the
            // prefix out, so any prefix will do, and sheetId is not mistaken for it.
            for (const auto &a : attrs) {
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            }
            // An id that is not in the relationships gives an empty part, and the whole book is
            // refused rather than opened with a sheet short.
            const QString part = targetById.value(id);
            if (part.isEmpty())
                return fail(QStringLiteral("sheet without a part"));
            sheets->append({ attrs.value(QLatin1String("name")).toString(), part });
        }
        if (x.hasError())
            return fail(QStringLiteral("bad workbook part: %1").arg(x.errorString()));
        return true;
    }

    // The text of a rich or plain string item (<si> or <is>), leaving out
    // phonetic runs. The reader stands on the item's start element, named end.
    QString itemText(QXmlStreamReader &x, QLatin1String end)
    {
        // A rich text comes in several runs that are joined: runs of "AB" and "12" give "AB12".
        // The counter is above zero inside a phonetic run, whose <t> elements are not part of the
        // text.
        QString text;
        int phonetic = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (x.name() == QLatin1String("t") && phonetic == 0)
                    text += x.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (x.name() == end)
                    break;
            }
            if (text.size() > Workbook::maxTextLength * 4) {
                // Raised on the reader, so that the caller's hasError() test reports it and its
                // loop ends.
                x.raiseError(QStringLiteral("string too long"));
                break;
            }
        }
        return text;
    }

    // The declared counts are ignored: only strings actually present count.
    bool readSharedStrings(const QByteArray &xml)
    {
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                if (m_shared.size() >= Workbook::maxSharedStrings)
                    return fail(QStringLiteral("too many shared strings"));
                // Cells refer to a text by its place in the list, so an empty item has to be added
                // too; leaving it out would shift all later indexes.
                m_shared.append(itemText(x, QLatin1String("si")));
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("bad shared strings: %1").arg(x.errorString()));
        return true;
    }

    // Which cell formats show dates: the number format of each <xf> of
    // <cellXfs>, with the codes of <numFmts>.
    bool readStyles(const QByteArray &xml)
    {
        QHash<int, QString> codes;
        QXmlStreamReader x(xml);
        // The style part also holds <xf> elements under other parents, such as <cellStyleXfs>. A
        // cell's s attribute counts only those in <cellXfs>, so the others must not be added.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (!x.isStartElement())
                continue;
            const auto a = x.attributes();
            if (x.name() == QLatin1String("numFmt")) {
                codes.insert(
                    a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                if (m_dateStyles.size() >= Workbook::maxSharedStrings)
                    return fail(QStringLiteral("too many cell formats"));
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                const auto code = codes.constFind(id);
                // A code the file defines itself wins over the built-in meaning of its number. The
                // lookup works while reading because <numFmts> stands before <cellXfs> in the
                // part.
                m_dateStyles.append(code != codes.cend() ? isDateFormatCode(*code) : isBuiltInDateFormat(id));
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("bad styles: %1").arg(x.errorString()));
        return true;
    }

    bool readSheet(const QByteArray &xml, Workbook::Sheet *sheet)
    {
        QXmlStreamReader x(xml);
        // The position of the last cell read. Rows and cells may leave out their r attribute and
        // then follow on: after C5, a cell without one is D5.
        int row = 0;
        int column = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("row")) {
                const auto r = x.attributes().value(QLatin1String("r"));
                if (r.isEmpty()) {
                    ++row;
                } else {
                    bool ok = false;
                    row = toInt(r, &ok);
                    if (!ok || row < 1 || row > Workbook::maxRows)
                        return fail(QStringLiteral("bad row number"));
                }
                // A new row starts before its first column, so a first cell without a reference
                // lands in column 1.
                column = 0;
            } else if (x.name() == QLatin1String("c")) {
                int r = row, c = column + 1;
                CellType type;
                int style;
                {
                    // Let go of the attributes before reading on, so that the
                    // reader need not copy them for the next element.
                    const auto attrs = x.attributes();
                    const auto ref = attrs.value(QLatin1String("r"));
                    if (!ref.isEmpty() && !parseCellRef(ref, &r, &c))
                        return fail(QStringLiteral("bad cell reference"));
                    type = cellType(attrs.value(QLatin1String("t")));
                    // A cell without an s attribute uses format 0, which is what toInt gives for
                    // an empty text.
                    style = toInt(attrs.value(QLatin1String("s")));
                }
                // The row is still 0 when a cell without a reference comes before any row.
                if (r < 1 || c < 1 || c > Workbook::maxColumns)
                    return fail(QStringLiteral("cell outside a row"));
                // Set before the value is looked at, so an empty cell still moves the position on
                // for the next one.
                row = r;
                column = c;
                const bool dateStyle = style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style);
                QVariant value;
                int shared = -1;
                if (!readCell(x, type, dateStyle, &value, &shared))
                    return false;
                // Cells that hold only a style are not stored and do not count towards the limit.
                if (shared < 0 && !value.isValid())
                    continue;
                // The count runs on over all sheets, so the limit is one for the book.
                if (++m_cellCount > Workbook::maxCells)
                    return fail(QStringLiteral("too many cells"));
                if (shared >= 0) {
                    // A shared text stays in the one list; a missing one reads as a blank.
                    if (m_shared.at(shared).isNull())
                        sheet->put(r, c, QVariant(QString()), -1);
                    else
                        sheet->putShared(r, c, shared);
                } else if (!sheet->put(r, c, value, -1)) {
                    return fail(QStringLiteral("too much text"));
                }
            } else if (x.name() == QLatin1String("mergeCell")) {
                // A range that cannot be read carries no value: it is skipped.
                const QStringRef ref = x.attributes().value(QLatin1String("ref"));
                const int colon = ref.indexOf(QLatin1Char(':'));
                int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                if (colon > 0 && parseCellRef(ref.left(colon), &r1, &c1) && parseCellRef(ref.mid(colon + 1), &r2, &c2)
                    && r1 <= r2 && c1 <= c2) {
                    if (sheet->merges.size() >= Workbook::maxMerges)
                        return fail(QStringLiteral("too many merged ranges"));
                    // The -1 is the default format: a merge that is read in brings no format of
                    // its own.
                    sheet->merges.append({ r1, c1, r2, c2, -1 });
                }
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("bad sheet: %1").arg(x.errorString()));
        return true;
    }

    // The t attribute of a cell: how its <v> is to be read.
    enum class CellType { Number, Shared, Inline, Text, Bool, Iso };
    static CellType cellType(QStringRef t)
    {
        if (t.isEmpty() || t == QLatin1String("n"))
            return CellType::Number;
        if (t == QLatin1String("s"))
            return CellType::Shared;
        if (t == QLatin1String("inlineStr"))
            return CellType::Inline;
        // "str" is the text result of a formula and "e" an error such as #N/A; both are kept as
        // they are written.
        if (t == QLatin1String("str") || t == QLatin1String("e"))
            return CellType::Text;
        if (t == QLatin1String("b"))
            return CellType::Bool;
        if (t == QLatin1String("d"))
            return CellType::Iso;
        // An unknown type is tried as a number; readCell keeps the raw text if it does not
        // convert.
        return CellType::Number;
    }

    // The text of the element the reader stands on, as readElementText()
    // gives it, into m_raw (which keeps its buffer from cell to cell).
    bool readRawText(QXmlStreamReader &x)
    {
        m_raw.resize(0);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isCharacters() || x.isEntityReference()) {
                m_raw.append(x.text());
            } else if (x.isEndElement()) {
                // The first end tag is that of the element itself, since a child element is
                // refused below.
                return true;
            } else if (x.isStartElement()) {
                x.raiseError(QStringLiteral("Expected character data."));
                return false;
            }
        }
        return false;
    }

    // Reads one <c> element up to its end. A shared text gives its index in
    // *shared and leaves value alone; an empty cell leaves value invalid.
    bool readCell(QXmlStreamReader &x, CellType type, bool dateStyle, QVariant *value, int *shared)
    {
        // Stays false for a cell without a <v>, whose value is then left invalid or, for an inline
        // text, as read from <is>.
        bool haveRaw = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == QLatin1String("c"))
                break;
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("v")) {
                haveRaw = readRawText(x);
            } else if (x.name() == QLatin1String("is")) {
                *value = itemText(x, QLatin1String("is"));
            } else {
                // Passes over a formula with its text; the cell takes the result stored beside it
                // in <v>.
                x.skipCurrentElement();
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("bad sheet: %1").arg(x.errorString()));
        if (type == CellType::Inline || !haveRaw)
            return true;
        const QStringRef raw(&m_raw);
        switch (type) {
        case CellType::Shared: {
            bool ok = false;
            // Checked here once, so Sheet::value and saveAs can use the stored index without
            // testing it again.
            const int index = toInt(raw.trimmed(), &ok);
            if (!ok || index < 0 || index >= m_shared.size())
                return fail(QStringLiteral("shared string %1 does not exist").arg(raw.left(20).toString()));
            *shared = index;
            break;
        }
        case CellType::Text:
            *value = m_raw;
            break;
        case CellType::Bool:
            *value = raw.trimmed() == QLatin1String("1");
            break;
        case CellType::Iso: {
            // An ISO 8601 date, time or both.
            const QString t = m_raw.trimmed();
            const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            const QDate date = QDate::fromString(t, Qt::ISODate);
            const QTime time = QTime::fromString(t, Qt::ISODateWithMs);
            if (date.isValid())
                *value = date;
            else if (dt.isValid())
                *value = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
            else if (time.isValid())
                *value = time;
            else
                *value = m_raw;
            break;
        }
        case CellType::Number:
        case CellType::Inline: {
            bool ok = false;
            const double d = raw.trimmed().toDouble(&ok);
            QVariant date;
            if (ok && dateStyle)
                date = Workbook::dateFromSerial(d, m_date1904);
            *value = date.isValid() ? date : ok ? QVariant(d) : QVariant(m_raw);
            break;
        }
        }
        return true;
    }

    Workbook &m_book;
    std::unique_ptr<void, ZipCloser> m_zip;
    QStringList m_shared;
    QString m_raw; // the text of the cell being read
    QVector<bool> m_dateStyles; // by cell format index
    bool m_date1904 = false;
    int m_cellCount = 0;
    QString m_error;
};

bool WorkbookFormat::isDefault() const
{
    return *this == WorkbookFormat();
}

// Formats are stored once each by this comparison, so a field left out here would merge formats
// that differ in it. A field in the hash below must also be compared here.
bool WorkbookFormat::operator==(const WorkbookFormat &o) const
{
    return bold == o.bold && fontSize == o.fontSize && align == o.align && thinBorder == o.thinBorder && fill == o.fill
        && numberFormat == o.numberFormat;
}

uint qHash(const WorkbookFormat &f, uint seed)
{
    uint h = qHash(f.numberFormat, seed) ^ qHash(f.fontSize, seed);
    // Bold, border and alignment take separate bits: bold with a border and an alignment of value
    // 2 adds up to 1 + 2 + 8 = 11.
    h = h * 31 + uint(f.bold) + 2 * uint(f.thinBorder) + 4 * uint(f.align);
    // A colour that is not set would read as black, so it gets a number of its own.
    return h * 31 + (f.fill.isValid() ? f.fill.rgba() : 1u);
}

Workbook::Workbook() = default;

void Workbook::clear()
{
    m_sheets.clear();
    m_current = -1;
    m_formats.clear();
    m_formatIndex.clear();
    m_lastFormat = -1;
    m_error.clear();
}

bool Workbook::load(const QString &path)
{
    clear();
    WorkbookReader reader(*this);
    if (!reader.read(path)) {
        // Drops the sheets read before the fault. It also empties m_error, so the reason has to be
        // set after it.
        clear();
        m_error = reader.error();
        return false;
    }
    // The reader refuses a book without sheets, so there is a first one.
    m_current = 0;
    return true;
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto &s : m_sheets)
        names.append(s.name);
    return names;
}

bool Workbook::isValidSheetName(const QString &name)
{
    // Spreadsheet programs accept at most 31 characters, and no apostrophe at either end, because
    // they quote sheet names with it in formulas.
    if (name.isEmpty() || name.size() > 31)
        return false;
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (const QChar c : name) {
        if (forbiddenSheetChars.contains(c))
            return false;
    }
    return true;
}

QString Workbook::uniqueSheetName(const QString &wanted, const QStringList &taken)
{
    // "a/b" becomes "a_b", or "a_b (2)" if that is taken. A name with nothing left, such as a lone
    // apostrophe, becomes "Sheet".
    QString base;
    for (const QChar c : wanted)
        base += forbiddenSheetChars.contains(c) ? QLatin1Char('_') : c;
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    auto isTaken = [&taken](const QString &n) { return taken.contains(n, Qt::CaseInsensitive); };
    QString name = base.left(31);
    // The validity test matters after the cut to 31 characters, which can leave an apostrophe at
    // the end; the numbered suffix then cures that as well.
    for (int n = 2; isTaken(name) || !isValidSheetName(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The suffix counts within the 31 characters: " (2)" takes 4, so 27 of the name are kept.
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

// An empty name takes the first free "Sheet1", "Sheet2" and so on. Names that differ only in case
// count as the same. The new sheet becomes the current one; on false the book and the current
// sheet stay as they were.
bool Workbook::addSheet(const QString &name)
{
    const QStringList names = sheetNames();
    QString n = name;
    if (n.isEmpty()) {
        for (int i = 1;; ++i) {
            n = QStringLiteral("Sheet%1").arg(i);
            if (!names.contains(n, Qt::CaseInsensitive))
                break;
        }
    }
    if (!isValidSheetName(n) || names.contains(n, Qt::CaseInsensitive))
        return false;
    Sheet s;
    s.name = n;
    m_sheets.push_back(std::move(s));
    m_current = int(m_sheets.size()) - 1;
    return true;
}

// Compares exactly, case included, unlike the test for a free name in addSheet. When nothing
// matches, the current sheet stays selected.
bool Workbook::selectSheet(const QString &name)
{
    for (int i = 0; i < int(m_sheets.size()); ++i) {
        if (m_sheets.at(i).name == name) {
            m_current = i;
            return true;
        }
    }
    return false;
}

bool Workbook::selectSheet(int index)
{
    if (index < 0 || index >= int(m_sheets.size()))
        return false;
    m_current = index;
    return true;
}

QString Workbook::currentSheetName() const
{
    const Sheet *s = current();
    return s ? s->name : QString();
}

// Writing to an empty book makes its first sheet here. The const overload below gives null
// instead, so that reading leaves the book unchanged.
Workbook::Sheet *Workbook::current()
{
    if (m_sheets.empty())
        addSheet(defaultSheetName());
    return &m_sheets[m_current];
}

const Workbook::Sheet *Workbook::current() const
{
    return m_current >= 0 && m_current < int(m_sheets.size()) ? &m_sheets.at(m_current) : nullptr;
}

bool Workbook::inRange(int row, int column)
{
    return row >= 1 && row <= maxRows && column >= 1 && column <= maxColumns;
}

// An invalid value stands for no sheet, a position outside the grid, an empty cell and a blank one
// alike.
QVariant Workbook::read(int row, int column) const
{
    const Sheet *s = current();
    if (!s || !inRange(row, column))
        return QVariant();
    const Cell *cell = s->find(row, column);
    return cell ? s->value(*cell) : QVariant();
}

QString Workbook::text(int row, int column) const
{
    return valueText(read(row, column));
}

// saveAs uses this for dates and times too, so a saved book shows them just as text() returns
// them. Milliseconds are left out.
QString Workbook::valueText(const QVariant &v)
{
    if (v.type() == QVariant::Bool)
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (v.type() == QVariant::Double)
        return numberText(v.toDouble());
    if (v.type() == QVariant::Date)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.type() == QVariant::DateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.type() == QVariant::Time)
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    return v.toString();
}

QVariant Workbook::dateFromSerial(double serial, bool date1904)
{
    // The last day a spreadsheet shows is 9999-12-31.
    const double limit = date1904 ? 2957004 : 2958466;
    // isfinite is needed for NaN, which passes both comparisons because each of them is false.
    if (!std::isfinite(serial) || serial < 0 || serial >= limit)
        return QVariant();
    // 45292.5 splits into day 45292 and 43200000 ms, which is 2024-01-01 at 12:00.
    qint64 days = qint64(std::floor(serial));
    qint64 ms = qint64(std::llround((serial - double(days)) * 86400000.0));
    // Rounding can fill up the day: 1.999999999999 gives 86400000 ms, which is no time of day but
    // midnight of day 2.
    if (ms >= 86400000) {
        ++days;
        ms = 0;
    }
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    if (days == 0 && !date1904)
        return time; // a time of day without a date
    // The 1900 system counts a 29 February 1900, so the base moves by a day around it: 59 from
    // 1899-12-31 is 28 February, 61 from 1899-12-30 is 1 March.
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28); // the 29 February 1900 of the 1900 system, which never was
    else
        date = QDate(1899, 12, 31).addDays(days);
    return ms == 0 ? QVariant(date) : QVariant(QDateTime(date, time));
}

int Workbook::lastRow() const
{
    const Sheet *s = current();
    return s ? s->lastRow : 0;
}

int Workbook::lastColumn() const
{
    const Sheet *s = current();
    return s ? s->lastColumn : 0;
}

// Stores each distinct format once for the whole book and returns its index, or -1 for the default
// one. Indexes stay good until clear(), as formats are only ever added.
int Workbook::formatIndex(const Format &format)
{
    if (format.isDefault())
        return -1;
    // Neighbouring cells often share a format, so the last one is compared before anything is
    // hashed.
    if (m_lastFormat >= 0 && m_formats.at(m_lastFormat) == format)
        return m_lastFormat;
    const auto it = m_formatIndex.constFind(format);
    if (it != m_formatIndex.constEnd()) {
        m_lastFormat = it.value();
    } else {
        m_formats.append(format);
        m_lastFormat = m_formats.size() - 1;
        m_formatIndex.insert(format, m_lastFormat);
    }
    return m_lastFormat;
}

bool Workbook::Sheet::put(int row, int column, const QVariant &value, int format)
{
    Cell cell;
    cell.row = quint32(row);
    cell.column = quint16(column);
    cell.format = format;
    cell.number = 0;
    if (isNumberType(value)) {
        cell.kind = Kind::Number;
        cell.number = value.toDouble();
    } else if (value.type() == QVariant::Bool) {
        cell.kind = Kind::Bool;
        cell.flag = value.toBool();
    } else if (value.type() == QVariant::Date && value.toDate().isValid() && value.toDate().toJulianDay() > 0) {
        // A date keeps its Julian day in text.offset, a time its milliseconds since midnight in
        // text.length, and a date with time uses both; value() reads them back. The day must be
        // positive because the field is unsigned.
        cell.kind = Kind::Date;
        cell.text = { quint32(value.toDate().toJulianDay()), 0 };
    } else if (value.type() == QVariant::Time && value.toTime().isValid()) {
        cell.kind = Kind::Time;
        cell.text = { 0, quint32(value.toTime().msecsSinceStartOfDay()) };
    } else if (value.type() == QVariant::DateTime && value.toDateTime().isValid()
        && value.toDateTime().timeSpec() == Qt::LocalTime && value.toDateTime().date().toJulianDay() > 0) {
        // Only local times come here, since value() builds a local time again. One in UTC or
        // another zone is stored as text further down.
        cell.kind = Kind::DateTime;
        const QDateTime dt = value.toDateTime();
        cell.text = { quint32(dt.date().toJulianDay()), quint32(dt.time().msecsSinceStartOfDay()) };
    } else if (value.userType() == QMetaType::QString && !value.isNull()) {
        // Texts, nearly every cell, go straight into the pool.
        const size_t start = texts.size();
        appendUtf8(texts, *static_cast<const QString *>(value.constData()));
        // The offsets are 32 bits; a sheet never comes near that.
        if (texts.size() > size_t(std::numeric_limits<qint32>::max())) {
            // Takes the text out again, so a refused cell leaves the pool as it was.
            texts.resize(start);
            return false;
        }
        cell.kind = Kind::Text;
        // The closing 0 is in the pool but not in the length: "AB" added at 10 makes the pool end
        // at 13, with offset 10 and length 2.
        cell.text = { quint32(start), quint32(texts.size() - start - 1) };
    } else if (value.isValid() && !value.isNull()) {
        const QByteArray utf8 = value.toString().toUtf8();
        // The offsets are 32 bits; a sheet never comes near that.
        if (texts.size() + size_t(utf8.size()) + 1 > size_t(std::numeric_limits<qint32>::max()))
            return false;
        cell.kind = Kind::Text;
        cell.text = { quint32(texts.size()), quint32(utf8.size()) };
        // One byte more than the size copies the 0 that a QByteArray keeps behind its data.
        texts.append(utf8.constData(), size_t(utf8.size()) + 1);
    } else {
        // A null or invalid value still takes its position and format, so an empty cell with a
        // border or fill is saved.
        cell.kind = Kind::Blank;
    }
    append(cell);
    return true;
}

// The index must already be known to lie within the sheet's shared list; it is not tested here.
void Workbook::Sheet::putShared(int row, int column, int index)
{
    Cell cell;
    cell.row = quint32(row);
    cell.column = quint16(column);
    cell.format = -1;
    cell.kind = Kind::Shared;
    cell.text = { quint32(index), 0 };
    append(cell);
}

void Workbook::Sheet::append(const Cell &cell)
{
    // The flag holds only while positions strictly rise. A second write to the same position
    // clears it too, so that tidy() gets to drop the older one.
    if (sorted && !cells.empty()) {
        const Cell &last = cells.back();
        if (cell.row < last.row || (cell.row == last.row && cell.column <= last.column))
            sorted = false;
    }
    cells.push_back(cell);
    lastRow = qMax(lastRow, int(cell.row));
    lastColumn = qMax(lastColumn, int(cell.column));
}

// Puts the cells in row and column order with one record for each position. It is const because
// reading needs it, yet it rearranges the cells, so pointers into them from before are no longer
// good. The texts of dropped cells stay in the pool.
void Workbook::Sheet::tidy() const
{
    if (sorted)
        return;
    std::stable_sort(cells.begin(), cells.end(),
        [](const Cell &a, const Cell &b) { return a.row < b.row || (a.row == b.row && a.column < b.column); });
    // Of the writes to one position, the last one (last after a stable sort) stays.
    size_t out = 0;
    // Writes to row 2, row 1 and row 2 again, all in column 1, sort to 1, 2 (older), 2 (newer).
    // The older one is skipped because the next record has its position.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].column == cells[i].column)
            continue;
        cells[out++] = cells[i];
    }
    cells.resize(out);
    sorted = true;
}

const Workbook::Cell *Workbook::Sheet::find(int row, int column) const
{
    tidy();
    const quint32 r = quint32(row);
    const quint16 c = quint16(column);
    // hint is one past the last cell found, so this tries that cell and the one after it: after a
    // hit at index 7 it looks at 7 and 8. Reading a sheet in order thus seldom needs the search
    // below. A stale hint does no harm, as the position is compared.
    for (size_t i = hint > 0 ? hint - 1 : 0; i <= hint && i < cells.size(); ++i) {
        if (cells[i].row == r && cells[i].column == c) {
            hint = i + 1;
            return &cells[i];
        }
    }
    const auto it = std::lower_bound(
        cells.cbegin(), cells.cend(), qMakePair(r, c), [](const Cell &cell, const QPair<quint32, quint16> &k) {
            return cell.row < k.first || (cell.row == k.first && cell.column < k.second);
        });
    if (it == cells.cend() || it->row != r || it->column != c)
        return nullptr;
    hint = size_t(it - cells.cbegin()) + 1;
    return &*it;
}

// A blank gives an invalid value, the same as a cell that is not there.
QVariant Workbook::Sheet::value(const Cell &cell) const
{
    switch (cell.kind) {
    case Kind::Text:
        return QString::fromUtf8(texts.data() + cell.text.offset, int(cell.text.length));
    case Kind::Shared:
        return shared.at(int(cell.text.offset));
    case Kind::Number:
        return cell.number;
    case Kind::Bool:
        return cell.flag;
    case Kind::Date:
        return QDate::fromJulianDay(cell.text.offset);
    case Kind::Time:
        return QTime::fromMSecsSinceStartOfDay(int(cell.text.length));
    case Kind::DateTime:
        return QDateTime(
            QDate::fromJulianDay(cell.text.offset), QTime::fromMSecsSinceStartOfDay(int(cell.text.length)));
    case Kind::Blank:
        break;
    }
    return QVariant();
}

bool Workbook::write(int row, int column, const QVariant &value, const Format &format)
{
    if (!inRange(row, column))
        return false;
    // Writing to a position again adds a second record. The later one replaces the earlier whole,
    // format included, when the sheet is next tidied.
    const int f = formatIndex(format);
    return current()->put(row, column, value, f);
}

bool Workbook::mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn, const Format &format)
{
    // A single cell is not a merge, and libxlsxwriter refuses such a range.
    if (!inRange(firstRow, firstColumn) || !inRange(lastRow, lastColumn) || lastRow < firstRow
        || lastColumn < firstColumn || (firstRow == lastRow && firstColumn == lastColumn))
        return false;
    Sheet *s = current();
    for (const Merge &m : qAsConst(s->merges)) {
        // Two ranges are apart when one lies wholly above, below, left or right of the other.
        // B2:C3 and C3:D4 fail all four tests because they share C3.
        const bool apart
            = lastRow < m.firstRow || firstRow > m.lastRow || lastColumn < m.firstColumn || firstColumn > m.lastColumn;
        if (!apart)
            return false; // a spreadsheet program would call the file damaged
    }
    s->merges.append({ firstRow, firstColumn, lastRow, lastColumn, formatIndex(format) });
    return true;
}

QStringList Workbook::mergedRanges() const
{
    QStringList out;
    if (const Sheet *s = current()) {
        for (const Merge &m : s->merges)
            out << cellReference(m.firstRow, m.firstColumn) + QLatin1Char(':') + cellReference(m.lastRow, m.lastColumn);
    }
    return out;
}

bool Workbook::setColumnWidth(int column, double width)
{
    // Written as a negated "within range" so that NaN, which fails each comparison, is refused as
    // well.
    if (column < 1 || column > maxColumns || !(width >= 0 && width <= 255))
        return false;
    current()->widths.insert(column, width);
    return true;
}

bool Workbook::saveAs(const QString &path)
{
    m_error.clear();
    // A workbook file needs at least one sheet.
    if (m_sheets.empty())
        addSheet(defaultSheetName());
    if (!lxw().loaded) {
        m_error = QStringLiteral("the workbook library could not be loaded: %1").arg(lxw().error);
        return false;
    }

    const QFileInfo info(path);
    QString tempPath;
    {
        // The temporary file stands in the target's own folder, so the rename at the end stays
        // within one file system, and an existing book is left whole until then.
        QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        // The block closes the file, and without this the file would be deleted with it;
        // libxlsxwriter opens it again by its name.
        temp.setAutoRemove(false);
        if (!temp.open()) {
            m_error = QStringLiteral("cannot write in %1").arg(info.absolutePath());
            return false;
        }
        tempPath = temp.fileName();
    }
    std::unique_ptr<lxw_workbook, LxwCloser> wb;
    auto failed = [&](const QString &why) {
        // After the book was closed below, wb is empty and this does nothing.
        wb.reset(); // closes (and so writes) the half-built file before it goes
        QFile::remove(tempPath);
        m_error = why;
        return false;
    };

    // Rows go out in order, so a large book can have libxlsxwriter write each
    // row as it comes instead of holding the whole book a second time. That
    // mode writes texts inline (larger sheets, slower for a small book of
    // repeated texts), keeps a temporary file open for every sheet and cannot
    // place merges over several rows: small books, books of many sheets and
    // books with such merges go the ordinary way.
    size_t cells = 0;
    bool rowByRow = m_sheets.size() <= 200;
    for (const Sheet &s : m_sheets) {
        cells += s.cells.size();
        for (const Merge &m : s.merges)
            rowByRow &= m.firstRow == m.lastRow;
    }
    // The cells of all sheets are added up: three sheets of 100000 make 300000, which is over the
    // limit of 250000.
    rowByRow &= cells >= rowByRowCells;
    lxw_workbook_options options {};
    options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
    wb.reset(lxw().workbook_new_opt(QFile::encodeName(tempPath).constData(), &options));
    if (!wb)
        return failed(QStringLiteral("cannot create the workbook"));

    // Kept in the order of m_formats, so a cell's format index fits both lists; -1 becomes a null
    // pointer, libxlsxwriter's default format.
    QVector<lxw_format *> formats;
    for (const Format &f : qAsConst(m_formats)) {
        lxw_format *lf = lxw().workbook_add_format(wb.get());
        if (f.bold)
            lxw().format_set_bold(lf);
        if (f.fontSize > 0)
            lxw().format_set_font_size(lf, f.fontSize);
        switch (f.align) {
        case Align::Left:
            lxw().format_set_align(lf, LXW_ALIGN_LEFT);
            break;
        case Align::Center:
            lxw().format_set_align(lf, LXW_ALIGN_CENTER);
            break;
        case Align::Right:
            lxw().format_set_align(lf, LXW_ALIGN_RIGHT);
            break;
        case Align::General:
            break;
        }
        if (f.thinBorder)
            lxw().format_set_border(lf, LXW_BORDER_THIN);
        if (f.fill.isValid()) {
            lxw().format_set_pattern(lf, LXW_PATTERN_SOLID);
            // The mask drops the alpha byte: 0xFFFFCC00 becomes 0xFFCC00.
            lxw().format_set_bg_color(lf, lxw_color_t(f.fill.rgb() & 0xFFFFFF));
        }
        if (!f.numberFormat.isEmpty())
            lxw().format_set_num_format(lf, f.numberFormat.toUtf8().constData());
        formats.append(lf);
    }
    auto fmt = [&formats](int i) { return i >= 0 ? formats.at(i) : nullptr; };

    // Errors are gathered and reported once after the last sheet, so one bad cell does not end the
    // loop at that point.
    bool ok = true;
    for (const Sheet &s : m_sheets) {
        lxw_worksheet *ws = lxw().workbook_add_worksheet(wb.get(), s.name.toUtf8().constData());
        if (!ws)
            return failed(QStringLiteral("cannot add sheet %1").arg(s.name));
        for (auto it = s.widths.cbegin(); it != s.widths.cend(); ++it)
            ok &= lxw().worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), it.value(), nullptr)
                == LXW_NO_ERROR;

        auto writeCell = [&](const Cell &cell, lxw_format *format) {
            const lxw_row_t r = lxw_row_t(cell.row - 1);
            const lxw_col_t c = lxw_col_t(cell.column - 1);
            lxw_error e = LXW_NO_ERROR;
            if (cell.kind == Kind::Number) {
                // A sheet has no way to store NaN or infinity as a number, so such a cell is left
                // blank.
                e = std::isfinite(cell.number) ? lxw().worksheet_write_number(ws, r, c, cell.number, format)
                                               : lxw().worksheet_write_blank(ws, r, c, format);
            } else if (cell.kind == Kind::Bool) {
                e = lxw().worksheet_write_boolean(ws, r, c, cell.flag ? 1 : 0, format);
            } else if (cell.kind == Kind::Date || cell.kind == Kind::Time || cell.kind == Kind::DateTime) {
                // Written as the text it reads as.
                e = lxw().worksheet_write_string(ws, r, c, valueText(s.value(cell)).toUtf8().constData(), format);
            } else if (cell.kind == Kind::Shared) {
                const QString &text = s.shared.at(int(cell.text.offset));
                if (!text.isEmpty())
                    e = lxw().worksheet_write_string(ws, r, c, text.left(maxTextLength).toUtf8().constData(), format);
                else if (format)
                    e = lxw().worksheet_write_blank(ws, r, c, format);
            } else if (cell.kind == Kind::Text && cell.text.length > 0) {
                const char *utf8 = s.texts.data() + cell.text.offset;
                // A cell holds at most maxTextLength characters; fewer bytes
                // than that are fewer characters too.
                if (cell.text.length > quint32(maxTextLength)) {
                    // A text with more bytes than the limit may still have fewer characters, as
                    // Chinese ones take three bytes each; then left() cuts nothing. libxlsxwriter
                    // would refuse a text that is too long.
                    const QByteArray cut = QString::fromUtf8(utf8, int(cell.text.length)).left(maxTextLength).toUtf8();
                    e = lxw().worksheet_write_string(ws, r, c, cut.constData(), format);
                } else {
                    // Passed straight from the pool, which works because each text there ends with
                    // a 0.
                    e = lxw().worksheet_write_string(ws, r, c, utf8, format);
                }
            } else if (format) {
                e = lxw().worksheet_write_blank(ws, r, c, format);
            }
            ok &= e == LXW_NO_ERROR;
        };

        // Has to come before the loop over the cells: find() in writeMerge tidies as well, and
        // sorting at that point would pull the list away from under the loop. Writing row by row
        // also needs the rows in rising order.
        s.tidy();
        // Merges in row order; each goes out before the cells of its first
        // row, with its top-left cell's value (and format, when it has none).
        QVector<Merge> merges = s.merges;
        std::sort(merges.begin(), merges.end(), [](const Merge &a, const Merge &b) {
            return a.firstRow < b.firstRow || (a.firstRow == b.firstRow && a.firstColumn < b.firstColumn);
        });
        int nextMerge = 0;
        // The merges begun so far that may still cover the current row.
        QVector<const Merge *> open;
        auto writeMerge = [&](const Merge &m) {
            const Cell *first = s.find(m.firstRow, m.firstColumn);
            lxw_format *f = fmt(m.format);
            if (!f && first)
                f = fmt(first->format);
            // Fills the range with an empty text and blanks; the value of the top-left cell is
            // then written over its first cell.
            ok &= lxw().worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstColumn - 1),
                      lxw_row_t(m.lastRow - 1), lxw_col_t(m.lastColumn - 1), "", f)
                == LXW_NO_ERROR;
            if (first && first->kind != Kind::Blank)
                writeCell(*first, f);
            open.append(&m);
        };
        // No cell has row 0, so the first one already counts as a new row.
        quint32 row = 0;
        for (const Cell &cell : s.cells) {
            if (cell.row != row) {
                row = cell.row;
                // Also picks up merges that start in rows without cells: with cells in rows 2 and
                // 5, a merge in row 3 goes out before row 5 is written.
                while (nextMerge < merges.size() && quint32(merges.at(nextMerge).firstRow) <= row)
                    writeMerge(merges.at(nextMerge++));
                // Once merges that ended above this row are gone, those left all span it, so the
                // test below has to compare columns only.
                open.erase(std::remove_if(
                               open.begin(), open.end(), [row](const Merge *m) { return quint32(m->lastRow) < row; }),
                    open.end());
            }
            bool covered = false;
            for (const Merge *m : qAsConst(open))
                covered |= cell.column >= m->firstColumn && cell.column <= m->lastColumn;
            // A covered cell is skipped: the top-left one was written with its merge, and any
            // other would put a value under the merge.
            if (!covered)
                writeCell(cell, fmt(cell.format));
        }
        // Merges below the last cell, or on a sheet that has no cells.
        while (nextMerge < merges.size())
            writeMerge(merges.at(nextMerge++));
    }
    if (!ok)
        return failed(QStringLiteral("a cell could not be written"));

    // release() gives up ownership first, because workbook_close frees the book and LxwCloser
    // would otherwise close it a second time. Most of the file is written here, so a full disk
    // shows up in this result.
    const lxw_error closed = lxw().workbook_close(wb.release());
    if (closed != LXW_NO_ERROR)
        return failed(QString::fromUtf8(lxw().lxw_strerror(closed)));
    // The temporary file was made private; an export is an ordinary file.
    QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // std::rename replaces an existing file, which QFile::rename refuses to do. If it fails, the
    // temporary file is removed and the old book stays.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(info.absoluteFilePath()).constData())
        != 0)
        return failed(QStringLiteral("cannot replace %1").arg(path));
    return true;
}

// Case does not matter, so "a.XLSX" stays as it is, while "a.xls" becomes "a.xls.xlsx".
QString withXlsxSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".xlsx");
}
