// The workbook class: what it writes reads back with the same values and
// types, files of other writers read as they should, and damaged or hostile
// files fail cleanly instead of crashing or eating memory.

#include "common/workbook.h"
#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <unzip.h>
#include <zip.h>

namespace {

using Part = QPair<QString, QByteArray>;

// Writes a zip archive of the given parts (deflated).
bool makeZip(const QString &path, const QList<Part> &parts)
{
    // Creates the archive anew, so a file already at this path is replaced. Tests that write the
    // same name again for each data row rely on that.
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    // A failed step is remembered instead of returning at once, so the archive handle still
    // reaches zipClose at the end.
    bool ok = true;
    for (const Part &p : parts) {
        zip_fileinfo info {};
        ok &= zipOpenNewFileInZip64(zf, p.first.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1)
            == ZIP_OK;
        // Large parts go in pieces, as a real writer would stream them.
        for (int at = 0; at < p.second.size(); at += 1 << 20) {
            // Pieces are 1 MiB, and mid() shortens the last one to what is left. An empty part
            // skips the loop but still gets its entry, opened above and closed below.
            const QByteArray piece = p.second.mid(at, 1 << 20);
            ok &= zipWriteInFileInZip(zf, piece.constData(), unsigned(piece.size())) == ZIP_OK;
        }
        ok &= zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose stands first in the condition on purpose: with ok in front, a failed part would
    // skip the call and leave the file open.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// One part of an archive, for looking at what was written.
QByteArray zipPart(const QString &path, const QString &name)
{
    // A file that cannot be opened and a part that is not there both give empty bytes. A check
    // that something is absent from a part would pass on those, so pair it with one that something
    // is present.
    unzFile uf = unzOpen64(QFile::encodeName(path).constData());
    if (!uf)
        return {};
    QByteArray out;
    if (unzLocateFile(uf, name.toUtf8().constData(), 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK) {
        char buf[8192];
        int n;
        // The read gives 0 at the end of the part and a negative number on an error. Both end the
        // loop, and what was read until then is returned.
        while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(uf);
    }
    unzClose(uf);
    return out;
}

// Names no part at all. foreignParts() loads with it, so the reader has to find its parts through
// the relationships.
const QByteArray contentTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";

// The way in: this relationship leads to xl/workbook.xml, whose own relationships then lead to the
// sheets, the shared strings and the styles.
const QByteArray rootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// A workbook of two sheets listed in the opposite order of their part
// names, one target absolute, with the shared strings of another writer.
QByteArray workbookXml(const QByteArray &sheets)
{
    // The sheet elements are put in as they are, without escaping. The r prefix must be declared
    // here, since the r:id attributes in those fragments use it. An empty argument gives a
    // well-formed workbook with no sheet.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
        + sheets + "</sheets></workbook>";
}

// The relative target of rId1 counts from xl/, the folder of the workbook part, while the absolute
// one of rId2 counts from the archive's root; both end in xl/worksheets. No sheet uses the
// external rId9: it must simply not disturb the load.
const QByteArray workbookRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.invalid/" TargetMode="External"/>
</Relationships>)";

// Takes raw row elements, unescaped, so that a test can pass cells no writer would produce.
QByteArray sheetXml(const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + rows + "</sheetData></worksheet>";
}

// The declared count is separate from the items, so a test can make the two disagree.
QByteArray sharedXml(const QByteArray &items, const QByteArray &count = "3")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")"
        + count + "\" uniqueCount=\"" + count + "\">" + items + "</sst>";
}

// The first tab points to rId2, which is sheet2.xml, so a reader that went by part names would
// give the sheets in the wrong order.
const QByteArray twoSheets
    = R"(<sheet name="工序" sheetId="2" r:id="rId2"/><sheet name="Data" sheetId="1" r:id="rId1"/>)";
// Index 0 is plain text. Index 1 is split into two formatted runs that join to 锁边, with a phonetic
// hint that must not become part of the text. Index 2 has blanks at both ends that must survive.
const QByteArray goodShared = "<si><t>裁片</t></si><si><r><t>锁</t></r><r><rPr><b/></rPr><t>边</t></r><rPh sb=\"0\" "
                              "eb=\"1\"><t>ロック</t></rPh></si><si><t xml:space=\"preserve\"> 空格 </t></si>";
// A1 takes its text from shared string 0; B1 has no type attribute and is therefore a number.
const QByteArray sheetOne = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>3.25</v></c></row>";
// Cells without a reference follow the one before: after B2 come C2 and D2. The second row has no
// number either, so it is row 3, and its cells are A3 and B3. B3 holds a formula together with its
// last result, and the result is what a reader should give.
const QByteArray sheetTwo
    = "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>内联</t></is></c>"
      "<c t=\"b\"><v>1</v></c></row><row><c t=\"s\"><v>2</v></c><c t=\"str\"><f>A1</f><v>公式</v></c></row>";

// The sound starting point. readsOtherWritersFiles shows that it loads, so when a copy with one
// part changed fails, the change is the reason.
QList<Part> foreignParts()
{
    return { { "[Content_Types].xml", contentTypes }, { "_rels/.rels", rootRels },
        { "xl/workbook.xml", workbookXml(twoSheets) }, { "xl/_rels/workbook.xml.rels", workbookRels },
        { "xl/sharedStrings.xml", sharedXml(goodShared) }, { "xl/worksheets/sheet1.xml", sheetXml(sheetOne) },
        { "xl/worksheets/sheet2.xml", sheetXml(sheetTwo) } };
}

// foreignParts with one part replaced (or removed when data is null).
QList<Part> withPart(const QString &name, const QByteArray &data)
{
    // Null and empty differ here: QByteArray() drops the part, while QByteArray("") would keep it
    // with no content. A name that is not in the list changes nothing and adds nothing.
    QList<Part> parts;
    for (const Part &p : foreignParts()) {
        if (p.first != name)
            parts.append(p);
        else if (!data.isNull())
            parts.append({ name, data });
    }
    return parts;
}

// A workbook of one sheet whose cells carry the given style indexes, with a
// styles part of another writer: built-in date and time formats, custom codes
// that do and do not show dates.
QList<Part> datedParts(const QByteArray &rows, bool date1904)
{
    // Attributes stand in single quotes, which XML allows as well, so the reader also meets that
    // form. The workbookPr element is there in both cases; only the date1904 attribute switches
    // the day count.
    const QByteArray workbook = "<?xml version='1.0' encoding='UTF-8'?>"
                                "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                                "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
        + QByteArray(date1904 ? "<workbookPr date1904='1'/>" : "<workbookPr defaultThemeVersion='124226'/>")
        + "<sheets><sheet name='订单' sheetId='1' r:id='rId1'/></sheets></workbook>";
    const QByteArray rels
        = "<?xml version='1.0' encoding='UTF-8'?>"
          "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
          "<Relationship Id='rId1' "
          "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
          "Target='worksheets/sheet1.xml'/>"
          "<Relationship Id='rId2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles' "
          "Target='styles.xml'/></Relationships>";
    // Cell formats: 0 general, 1 built-in 14, 2 built-in 22, 3 "yyyy/m/d",
    // 4 a quoted "d" after a number, 5 a colour and a number, 6 built-in 46,
    // 7 built-in 31 (年月日), 8 the built-in id 14 redefined as a number.
    const QByteArray styles = "<?xml version='1.0' encoding='UTF-8'?>"
                              "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                              "<numFmts count='3'><numFmt numFmtId='164' formatCode='yyyy/m/d;@'/>"
                              "<numFmt numFmtId='165' formatCode='0.0&quot;d&quot;'/>"
                              "<numFmt numFmtId='166' formatCode='[Red]0.00'/></numFmts>"
                              "<cellStyleXfs count='1'><xf numFmtId='0'/></cellStyleXfs>"
                              "<cellXfs count='9'><xf numFmtId='0'/><xf numFmtId='14' applyNumberFormat='1'/>"
                              "<xf numFmtId='22'/><xf numFmtId='164'/><xf numFmtId='165'/><xf numFmtId='166'/>"
                              "<xf numFmtId='46'/><xf numFmtId='31'/><xf numFmtId='0'/></cellXfs>"
                              "<cellStyles count='1'><cellStyle name='Normal' xfId='0' builtinId='0'/></cellStyles>"
                              "</styleSheet>";
    // No shared strings part is included or named in the relationships, so the rows given here
    // must hold numbers, inline texts or ISO dates, not cells of type s.
    return { { "[Content_Types].xml", contentTypes }, { "_rels/.rels", rootRels }, { "xl/workbook.xml", workbook },
        { "xl/_rels/workbook.xml.rels", rels }, { "xl/styles.xml", styles },
        { "xl/worksheets/sheet1.xml", sheetXml(rows) } };
}

} // namespace

// The tests share nothing but the temporary folder, and each uses file names of its own, so they
// do not depend on their order. Most go the same way: fill a Workbook or build an archive by hand,
// load it into a fresh Workbook, then compare values. Rows of a data-driven test write over the
// same file one after another.
class TestWorkbook : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object; its destructor removes the folder with the files in it.
    QTemporaryDir m_dir;
    // Only puts the name together and creates nothing, so it also serves for paths that must not
    // exist.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Goes through a second Workbook and then looks at the raw XML too, since a mistake made alike
    // in writing and reading would cancel out in the round trip. It also covers styles, which the
    // reads do not show.
    void writtenValuesReadBackWithTheirTypes()
    {
        Workbook out;
        Workbook::Format title;
        title.bold = true;
        title.fontSize = 14;
        title.align = Workbook::Align::Center;
        Workbook::Format header;
        header.bold = true;
        header.thinBorder = true;
        header.fill = QColor(220, 220, 220);

        QVERIFY(out.write(1, 1, QStringLiteral("工序模版：春季款 女装"), title));
        QVERIFY(out.mergeCells(1, 1, 1, 13, title));
        // No sheet was added before the first write, so the book made the default one by itself.
        QCOMPARE(out.currentSheetName(), Workbook::defaultSheetName());
        for (int c = 1; c <= 13; ++c) {
            QVERIFY(out.write(3, c, QStringLiteral("列%1").arg(c), header));
            QVERIFY(out.setColumnWidth(c, 15));
        }
        out.write(4, 1, QStringLiteral("007")); // a text that looks like a number stays text
        Workbook::Format money;
        money.numberFormat = QStringLiteral("0.00");
        out.write(4, 2, 12.5, money);
        // Too large for 32 bits but well below 2^53, so a double holds it exactly. The text read
        // back must have all 13 digits and no exponent.
        out.write(4, 3, qint64(1234567890123));
        out.write(4, 4, 7);
        out.write(4, 5, true);
        out.write(4, 6, QStringLiteral("=1+1")); // never a formula
        out.write(4, 7, QStringLiteral("第一行\n第二行"));
        out.write(4, 8, QString(), header); // a formatted blank reads as absent
        // A new sheet becomes the current one, so the next write goes there until selectSheet()
        // leads back to the first.
        QVERIFY(out.addSheet(QStringLiteral("汇总")));
        out.write(2, 2, QStringLiteral("第二张"));
        QVERIFY(out.selectSheet(Workbook::defaultSheetName()));
        out.write(5, 1, QStringLiteral("后写"));

        const QString file = path("roundtrip.xlsx");
        QVERIFY2(out.saveAs(file), qPrintable(out.errorString()));

        Workbook in;
        QVERIFY2(in.load(file), qPrintable(in.errorString()));
        QCOMPARE(in.sheetNames(), QStringList({ "Sheet1", "汇总" }));
        // Loading selects the first sheet, whichever one was current when the book was saved.
        QCOMPARE(in.currentSheetName(), QStringLiteral("Sheet1"));
        QCOMPARE(in.read(1, 1).toString(), QStringLiteral("工序模版：春季款 女装"));
        QVERIFY(!in.read(1, 2).isValid()); // inside the merge
        QCOMPARE(in.mergedRanges(), QStringList { "A1:M1" });
        QCOMPARE(in.text(3, 13), QStringLiteral("列13"));
        // The stored type is compared, not just the text: a QVariant converts on demand, and
        // toString() would give 007 for a text and 12.5 for a number without showing which was
        // stored.
        QCOMPARE(in.read(4, 1).type(), QVariant::String);
        QCOMPARE(in.text(4, 1), QStringLiteral("007"));
        QCOMPARE(in.read(4, 2).type(), QVariant::Double);
        QCOMPARE(in.read(4, 2).toDouble(), 12.5);
        QCOMPARE(in.text(4, 3), QStringLiteral("1234567890123"));
        QCOMPARE(in.text(4, 4), QStringLiteral("7"));
        QCOMPARE(in.read(4, 5), QVariant(true));
        QCOMPARE(in.read(4, 6).toString(), QStringLiteral("=1+1"));
        QCOMPARE(in.text(4, 7), QStringLiteral("第一行\n第二行"));
        QVERIFY(!in.read(4, 8).isValid());
        QCOMPARE(in.text(5, 1), QStringLiteral("后写"));
        // Row 5 comes from the write made after going back to this sheet, and column 13 from the
        // header row.
        QCOMPARE(in.lastRow(), 5);
        QCOMPARE(in.lastColumn(), 13);
        // Cells outside the used area, and row or column 0 in a grid that counts from 1, give an
        // invalid value.
        QVERIFY(!in.read(99, 1).isValid());
        QVERIFY(!in.read(0, 0).isValid());
        QVERIFY(in.selectSheet(QStringLiteral("汇总")));
        QCOMPARE(in.text(2, 2), QStringLiteral("第二张"));
        QVERIFY(in.mergedRanges().isEmpty());
        QVERIFY(!in.read(1, 1).isValid());

        // What is written only: the merge, widths, bold, fill and no formula.
        const QByteArray sheet = zipPart(file, "xl/worksheets/sheet1.xml");
        QVERIFY(sheet.contains("<mergeCell ref=\"A1:M1\"/>"));
        // The file holds the asked width of 15 plus a fraction, so only its beginning is compared.
        QVERIFY(sheet.contains("width=\"15.7"));
        // The text =1+1 would show up here if it had been taken for a formula. The checks above
        // prove that the part was really read.
        QVERIFY(!sheet.contains("<f>"));
        const QByteArray styles = zipPart(file, "xl/styles.xml");
        QVERIFY(styles.contains("<b/>"));
        QVERIFY(styles.contains("<sz val=\"14\"/>"));
        // The fill of 220 for red, green and blue: 220 is DC in hex, and FF in front is full
        // opacity.
        QVERIFY(styles.contains("FFDCDCDC"));
        QVERIFY(styles.contains("style=\"thin\""));
        QVERIFY(styles.contains("horizontal=\"center\""));
        QVERIFY(styles.contains("formatCode=\"0.00\""));
        // Qt gives its temporary files to their owner alone, so a save that goes through one has
        // to widen the rights or other users could not open the result.
        QCOMPARE(QFileInfo(file).permissions() & QFile::ReadOther, QFile::ReadOther);
    }

    // A workbook file needs at least one sheet, so saving supplies the default one although the
    // book itself had none. Its last row of 0 means that no cell is used.
    void emptyWorkbookSavesOneDefaultSheet()
    {
        Workbook out;
        QVERIFY(out.sheetNames().isEmpty());
        const QString file = path("empty.xlsx");
        QVERIFY(out.saveAs(file));
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.sheetNames(), QStringList { "Sheet1" });
        QCOMPARE(in.lastRow(), 0);
    }

    void saveReplacesWholeOrNotAtAll()
    {
        const QString file = path("replace.xlsx");
        Workbook first;
        first.write(1, 1, QStringLiteral("旧"));
        first.write(2, 1, QStringLiteral("旧第二行"));
        QVERIFY(first.saveAs(file));
        Workbook second;
        second.write(1, 1, QStringLiteral("新"));
        QVERIFY(second.saveAs(file));
        Workbook in;
        QVERIFY(in.load(file));
        QCOMPARE(in.text(1, 1), QStringLiteral("新"));
        // The old file had a second row. If it were still there, the save would have added to the
        // old file instead of replacing it.
        QVERIFY(!in.read(2, 1).isValid());

        // A folder that does not exist: refused, nothing left behind.
        QVERIFY(!second.saveAs(path("missing/x.xlsx")));
        QVERIFY(!second.errorString().isEmpty());
        QVERIFY(!QDir(path("missing")).exists());
        // The last step fails (the name is a folder): no temporary file is
        // left beside it and the folder is untouched.
        QDir(m_dir.path()).mkpath("taken/inner.xlsx");
        QVERIFY(!second.saveAs(path("taken/inner.xlsx")));
        QVERIFY(!second.errorString().isEmpty());
        // Hidden entries are listed as well, since a temporary file may have a name that begins
        // with a dot.
        QCOMPARE(QDir(path("taken")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "inner.xlsx" });
        QVERIFY(QFileInfo(path("taken/inner.xlsx")).isDir());
    }

    // Each refusal has to leave the book as it was: the calls between and after them must work,
    // and the book must still save and load at the end.
    void refusesWhatWouldDamageTheFile()
    {
        Workbook wb;
        QVERIFY(!wb.write(0, 1, 1));
        QVERIFY(!wb.write(1, Workbook::maxColumns + 1, 1));
        QVERIFY(!wb.mergeCells(2, 2, 2, 2)); // one cell
        QVERIFY(!wb.mergeCells(3, 3, 2, 2)); // reversed
        QVERIFY(wb.mergeCells(1, 1, 1, 4));
        // D1:E2 meets the merge A1:D1 in the cell D1.
        QVERIFY(!wb.mergeCells(1, 4, 2, 5)); // overlaps
        // Touching the first merge from below is allowed. This also shows that the refused D1:E2
        // was not kept, since it would have covered D2.
        QVERIFY(wb.mergeCells(2, 1, 2, 4));
        QVERIFY(!wb.setColumnWidth(0, 10));
        QVERIFY(!wb.addSheet(QStringLiteral("sheet1"))); // taken, whatever the case
        QVERIFY(!wb.addSheet(QStringLiteral("a/b")));
        // A sheet name may have 31 characters; this one has 32.
        QVERIFY(!wb.addSheet(QString(32, QLatin1Char('x'))));
        // Without a name the book picks a free one: Sheet1 is taken, so it becomes Sheet2, and the
        // long text below goes there.
        QVERIFY(wb.addSheet());
        QCOMPARE(wb.currentSheetName(), QStringLiteral("Sheet2"));
        // A text longer than a cell holds is cut, not a failed save.
        wb.write(1, 1, QString(Workbook::maxTextLength + 10, QChar(0x5B57)));
        const QString file = path("long.xlsx");
        QVERIFY2(wb.saveAs(file), qPrintable(wb.errorString()));
        Workbook in;
        QVERIFY(in.load(file));
        // Sheet indexes count from 0, unlike rows and columns, so this is Sheet2.
        QVERIFY(in.selectSheet(1));
        // The character used takes one UTF-16 unit but three bytes in UTF-8, so the equal size
        // shows that the limit counts characters and not bytes.
        QCOMPARE(in.text(1, 1).size(), Workbook::maxTextLength);
    }

    // Cells may come in any order and be written again; merges may come
    // before their value. A book is written row by row unless a merge spans
    // rows or it has many sheets: every way must give the same file.
    void anyOrderAndMergesSaveAlike_data()
    {
        // The three columns steer which way a book is saved. The first sheet has the same few
        // cells in each case apart from the height of one merge, while the other sheets give the
        // book its size or its number of sheets.
        QTest::addColumn<bool>("spanRows");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("fillerRows"); // a large book is saved row by row
        QTest::newRow("merges of one row") << false << 1 << 0;
        QTest::newRow("merges of one row, large book") << false << 2 << 26000;
        QTest::newRow("a merge over rows, large book") << true << 2 << 26000;
        QTest::newRow("many sheets") << false << 240 << 0;
    }
    // Fills the first sheet in an awkward order, saves the book twice and checks each file against
    // the same values.
    void anyOrderAndMergesSaveAlike()
    {
        QFETCH(bool, spanRows);
        QFETCH(int, sheets);
        QFETCH(int, fillerRows);
        Workbook::Format title;
        title.bold = true;
        Workbook out;
        QVERIFY(out.addSheet(QStringLiteral("数据")));
        // The last row comes first, so a writer that expects rows in rising order has to sort them
        // before saving.
        out.write(5, 2, QStringLiteral("先写的末行"));
        QVERIFY(out.mergeCells(1, 1, 1, 4));
        out.write(1, 1, QStringLiteral("标题"), title); // after its merge
        out.write(1, 5, QStringLiteral("标题右边"));
        // A2:B3 when the merge spans rows, else A2:B2. The cell C3 written below lies beside it in
        // both cases and must survive.
        QVERIFY(out.mergeCells(2, 1, spanRows ? 3 : 2, 2));
        out.write(2, 1, QStringLiteral("合并"));
        out.write(2, 2, QStringLiteral("被盖住")); // inside the merge
        out.write(3, 3, QStringLiteral("旁边"));
        out.write(4, 1, 1.5);
        out.write(4, 1, 2.5); // written again: the last value counts
        out.write(4, 2, QStringLiteral("旧"));
        // A read in the middle of writing must see the latest value, and the writes that follow
        // must still work.
        QCOMPARE(out.read(4, 1), QVariant(2.5));
        out.write(4, 2, QString(), title); // a text replaced by a formatted blank
        QVERIFY(!out.read(4, 2).isValid());
        out.write(4, 3, true); // after a read, in order again
        QCOMPARE(out.text(2, 2), QStringLiteral("被盖住")); // kept until saved
        // Row 5 comes from the very first write and column 5 from the text right of the title.
        QCOMPARE(out.lastRow(), 5);
        QCOMPARE(out.lastColumn(), 5);
        // Starts at 2 because the first sheet is already there; with sheets at 1 nothing is added.
        for (int i = 2; i <= sheets; ++i) {
            QVERIFY(out.addSheet());
            out.write(1, 1, out.currentSheetName());
            // Fills rows 2 to fillerRows + 1, so 26000 gives ten columns down to row 26001, or
            // 260000 cells. With 0 the loop does not run and the sheet keeps only its name in A1.
            for (int r = 2; r <= fillerRows + 1; ++r) {
                for (int c = 1; c <= 10; ++c)
                    out.write(r, c, r * 10 + c);
            }
        }
        // Saved twice: the second file is the first one again.
        for (const QString &name : { QStringLiteral("first.xlsx"), QStringLiteral("second.xlsx") }) {
            const QString file = path(name);
            QVERIFY2(out.saveAs(file), qPrintable(out.errorString()));
            Workbook in;
            QVERIFY2(in.load(file), qPrintable(in.errorString()));
            QCOMPARE(in.sheetNames().size(), sheets);
            QCOMPARE(in.text(1, 1), QStringLiteral("标题"));
            QVERIFY(!in.read(1, 2).isValid());
            QCOMPARE(in.text(1, 5), QStringLiteral("标题右边"));
            QCOMPARE(in.text(2, 1), QStringLiteral("合并"));
            // The book itself still had this text before the save; the file leaves out what a
            // merge covers.
            QVERIFY(!in.read(2, 2).isValid());
            QCOMPARE(in.text(3, 3), QStringLiteral("旁边"));
            QCOMPARE(in.read(4, 1), QVariant(2.5));
            QVERIFY(!in.read(4, 2).isValid());
            QCOMPARE(in.read(4, 3), QVariant(true));
            QCOMPARE(in.text(5, 2), QStringLiteral("先写的末行"));
            QCOMPARE(in.lastRow(), 5);
            if (sheets > 1) {
                QVERIFY(in.selectSheet(sheets - 1));
                QCOMPARE(in.text(1, 1), in.currentSheetName());
                QCOMPARE(in.lastRow(), fillerRows + 1);
                // The number went in as an int but reads back as a double. For 26000 filler rows
                // the last cell is 26001 * 10 + 10 = 260020.
                if (fillerRows > 0)
                    QCOMPARE(in.read(fillerRows + 1, 10), QVariant(double((fillerRows + 1) * 10 + 10)));
            }
            const QByteArray xml = zipPart(file, "xl/worksheets/sheet1.xml");
            // Which way it went: row by row writes its texts inline.
            QCOMPARE(xml.contains("t=\"inlineStr\""), fillerRows > 0 && !spanRows);
            QVERIFY(xml.contains("<mergeCell ref=\"A1:D1\"/>"));
            QVERIFY(xml.contains(spanRows ? "<mergeCell ref=\"A2:B3\"/>" : "<mergeCell ref=\"A2:B2\"/>"));
        }
    }

    // Each row gives a wanted name, the names in use and the name that must come out. Names are
    // compared without regard to case, as a spreadsheet does.
    void uniqueSheetNames_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "张三" << QStringList { "李四" } << "张三";
        QTest::newRow("taken") << "张三" << QStringList { "张三" } << "张三 (2)";
        // Both ann and Ann (2) are in use, so the number goes on to 3.
        QTest::newRow("taken twice, other case") << "Ann" << QStringList { "ann", "Ann (2)" } << "Ann (3)";
        // One underscore for each of the seven characters a sheet name may not contain.
        QTest::newRow("forbidden characters") << "a/b\\c?d*e[f]g:h" << QStringList() << "a_b_c_d_e_f_g_h";
        QTest::newRow("too long") << QString(40, 'x') << QStringList() << QString(31, 'x');
        // The ending counts towards the limit: " (2)" takes 4 of the 31 characters, which leaves
        // 27 for the name. Cutting first and adding the number afterwards would give 35.
        QTest::newRow("too long and taken")
            << QString(40, 'x') << QStringList { QString(31, 'x') } << QString(27, 'x') + " (2)";
        QTest::newRow("empty") << "" << QStringList() << "Sheet";
        // A sheet name may not begin or end with an apostrophe, so these are dropped and not
        // replaced.
        QTest::newRow("apostrophes") << "'名单'" << QStringList() << "名单";
    }
    void uniqueSheetNames()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        const QString name = Workbook::uniqueSheetName(wanted, taken);
        QCOMPARE(name, expected);
        // Checks the rule itself as well, so a wrong expectation in the table could not pass
        // unnoticed.
        QVERIFY(Workbook::isValidSheetName(name));
    }

    void readsOtherWritersFiles()
    {
        const QString file = path("foreign.xlsx");
        QVERIFY(makeZip(file, foreignParts()));
        Workbook wb;
        QVERIFY2(wb.load(file), qPrintable(wb.errorString()));
        QCOMPARE(wb.sheetNames(), QStringList({ "工序", "Data" })); // workbook order, not part order
        QCOMPARE(wb.text(2, 2), QStringLiteral("锁边")); // rich text without its phonetic run
        QCOMPARE(wb.text(2, 3), QStringLiteral("内联"));
        // D2 has no reference in the file; its place comes from counting on from B2.
        QCOMPARE(wb.read(2, 4), QVariant(true));
        QCOMPARE(wb.text(3, 1), QStringLiteral(" 空格 "));
        QCOMPARE(wb.text(3, 2), QStringLiteral("公式"));
        QVERIFY(wb.selectSheet(QStringLiteral("Data")));
        QCOMPARE(wb.text(1, 1), QStringLiteral("裁片"));
        QCOMPARE(wb.read(1, 2).toDouble(), 3.25);
        QVERIFY(!wb.selectSheet(QStringLiteral("nope")));
        // A failed selection must leave the current sheet as it was.
        QCOMPARE(wb.currentSheetName(), QStringLiteral("Data"));

        // Declared counts are not trusted: a huge one with few strings reads.
        QVERIFY(makeZip(file, withPart("xl/sharedStrings.xml", sharedXml(goodShared, "4000000000"))));
        // Loads into the same object again. Data was selected before, yet the next read finds 锁边
        // on the first sheet, so a load also starts the selection anew.
        QVERIFY2(wb.load(file), qPrintable(wb.errorString()));
        QCOMPARE(wb.text(2, 2), QStringLiteral("锁边"));
    }

    // A book read from a file saves again with the values it read: shared
    // texts of both sheets (one empty, one used twice), texts written after
    // the load, and texts that are not valid UTF-16 going out as the
    // toolkit's own UTF-8 would.
    void readBookSavesAsRead()
    {
        const QString file = path("foreign-twice.xlsx");
        // Adds row 4 to the first tab. Index 3 is the empty text appended below; the other two
        // have blanks or a plus sign around the number and must still find texts 0 and 1.
        const QByteArray extraRow = "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>3</v></c><c r=\"B4\" t=\"s\"><v> 0 </v></c>"
                                    "<c r=\"C4\" t=\"s\"><v>+1</v></c></row>";
        QList<Part> parts = withPart("xl/worksheets/sheet2.xml", sheetXml(sheetTwo + extraRow));
        for (Part &p : parts) {
            if (p.first == "xl/sharedStrings.xml")
                p.second = sharedXml(goodShared + "<si><t/></si>", "4");
        }
        QVERIFY(makeZip(file, parts));
        Workbook wb;
        QVERIFY2(wb.load(file), qPrintable(wb.errorString()));
        QCOMPARE(wb.text(4, 2), QStringLiteral("裁片"));
        QCOMPARE(wb.text(4, 3), QStringLiteral("锁边"));
        QVERIFY(!wb.read(4, 1).isValid()); // an empty shared text is no value

        // In order: A, a valid surrogate pair, a lone high half, b, a lone low half, two ordinary
        // characters, and a high half at the very end with nothing after it.
        const QString odd = QStringLiteral("A") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xD800) + QStringLiteral("b")
            + QChar(0xDC00) + QStringLiteral("é中") + QChar(0xD83D);
        QVERIFY(wb.write(5, 1, odd));
        QVERIFY(wb.write(5, 2, QStringLiteral("后写")));

        // Reads a block of 5 rows by 4 columns from each sheet into one flat list. It leaves the
        // last sheet selected, so select a sheet again before reading on.
        auto values = [](Workbook &book) {
            QList<QVariant> out;
            for (int s = 0; s < book.sheetNames().size(); ++s) {
                book.selectSheet(s);
                for (int r = 1; r <= 5; ++r) {
                    for (int c = 1; c <= 4; ++c)
                        out << book.read(r, c);
                }
            }
            return out;
        };
        // Taken before the save, so that the file is compared with what the load gave and not with
        // a state the save might have changed.
        QList<QVariant> expected = values(wb);
        const QString again = path("foreign-again.xlsx");
        QVERIFY2(wb.saveAs(again), qPrintable(wb.errorString()));
        Workbook in;
        QVERIFY2(in.load(again), qPrintable(in.errorString()));
        QCOMPARE(in.sheetNames(), wb.sheetNames());
        // The odd text reads back as the toolkit's UTF-8 of it.
        expected[4 * 4 + 0] = QString::fromUtf8(odd.toUtf8());
        QCOMPARE(values(in), expected);
        // Needed because values() left the last sheet selected.
        QVERIFY(in.selectSheet(0));
        QCOMPARE(in.text(2, 2), QStringLiteral("锁边"));
        QCOMPARE(in.text(5, 2), QStringLiteral("后写"));
    }

    // The s attribute of a cell is an index into the cell formats of datedParts(), not a format
    // id: s="1" leads to the built-in format 14.
    void readsDates_data()
    {
        QTest::addColumn<QByteArray>("cell"); // one <c> element of A1
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");

        const QDate eve(2023, 12, 31);
        QTest::newRow("built-in date") << QByteArray("<c r=\"A1\" s=\"1\"><v>45291</v></c>") << false << QVariant(eve)
                                       << "2023-12-31";
        // The fraction is the part of the day that has passed: 0.75 * 24 = 18 hours.
        QTest::newRow("built-in date and time") << QByteArray("<c r=\"A1\" s=\"2\"><v>45291.75</v></c>") << false
                                                << QVariant(QDateTime(eve, QTime(18, 0))) << "2023-12-31 18:00:00";
        QTest::newRow("custom y/m/d") << QByteArray("<c r=\"A1\" s=\"3\"><v>45413</v></c>") << false
                                      << QVariant(QDate(2024, 5, 1)) << "2024-05-01";
        QTest::newRow("CJK built-in") << QByteArray("<c r=\"A1\" s=\"7\"><v>45291</v></c>") << false << QVariant(eve)
                                      << "2023-12-31";
        // No whole day in the number, so the value is a time and not a date in 1900.
        QTest::newRow("time only") << QByteArray("<c r=\"A1\" s=\"6\"><v>0.5</v></c>") << false
                                   << QVariant(QTime(12, 0)) << "12:00:00";
        // The 1904 count runs 1462 days behind the 1900 one: 45291 - 1462 = 43829 is the same day.
        QTest::newRow("1904 system") << QByteArray("<c r=\"A1\" s=\"1\"><v>43829</v></c>") << true << QVariant(eve)
                                     << "2023-12-31";
        QTest::newRow("day 1 of 1900") << QByteArray("<c r=\"A1\" s=\"1\"><v>1</v></c>") << false
                                       << QVariant(QDate(1900, 1, 1)) << "1900-01-01";
        // The 1900 count includes a 29 February that never existed, as serial 60. The first of
        // March was really day 60 of that year but has serial 61, so dates from there on need a
        // shift of one day.
        QTest::newRow("day after the false leap day")
            << QByteArray("<c r=\"A1\" s=\"1\"><v>61</v></c>") << false << QVariant(QDate(1900, 3, 1)) << "1900-03-01";
        // Type d holds the date as ISO text and needs no style. Midnight gives a plain date
        // without a time.
        QTest::newRow("ISO date cell") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-05-01T00:00:00</v></c>") << false
                                       << QVariant(QDate(2024, 5, 1)) << "2024-05-01";
        // Not dates: a plain number, a quoted d, a colour, a redefined id,
        // a date format on a number past the last day a spreadsheet shows.
        QTest::newRow("general") << QByteArray("<c r=\"A1\"><v>45291</v></c>") << false << QVariant(45291.0) << "45291";
        // The d stands inside quotes in the format code, so it is text to print and not the day.
        QTest::newRow("quoted d") << QByteArray("<c r=\"A1\" s=\"4\"><v>2.5</v></c>") << false << QVariant(2.5)
                                  << "2.5";
        // [Red] contains a d as well, but what stands in brackets here is a colour.
        QTest::newRow("colour") << QByteArray("<c r=\"A1\" s=\"5\"><v>3</v></c>") << false << QVariant(3.0) << "3";
        // There are nine formats, so index 99 leads nowhere; the cell reads as a plain number and
        // the load does not fail.
        QTest::newRow("style past the list")
            << QByteArray("<c r=\"A1\" s=\"99\"><v>3</v></c>") << false << QVariant(3.0) << "3";
        // 2958465 is the last day of 9999. One more is past the end and stays a number.
        QTest::newRow("beyond 9999") << QByteArray("<c r=\"A1\" s=\"1\"><v>2958466</v></c>") << false
                                     << QVariant(2958466.0) << "2958466";
        // A date style changes how numbers are read; a text that looks like a date stays a text.
        QTest::newRow("text in a date format")
            << QByteArray("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>2024/05/01</t></is></c>") << false
            << QVariant(QStringLiteral("2024/05/01")) << "2024/05/01";
    }

    void readsDates()
    {
        QFETCH(QByteArray, cell);
        QFETCH(bool, date1904);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const QString file = path("dates.xlsx");
        QVERIFY(makeZip(file, datedParts("<row r=\"1\">" + cell + "</row>", date1904)));
        Workbook wb;
        QVERIFY2(wb.load(file), qPrintable(wb.errorString()));
        QCOMPARE(wb.read(1, 1), value);
        // The text also tells a date from a date with a time at midnight, which would show its
        // hours.
        QCOMPARE(wb.text(1, 1), text);
    }

    // Calls the conversion directly, for edge values that would be awkward to bring in through a
    // file.
    void dateSerials()
    {
        // Whole days are dates; the fraction is the time of day.
        QCOMPARE(Workbook::dateFromSerial(45291), QVariant(QDate(2023, 12, 31)));
        // The last real day before the false leap day, so no shift applies yet.
        QCOMPARE(Workbook::dateFromSerial(59), QVariant(QDate(1900, 2, 28)));
        // The 1904 count begins at 0, where the 1900 one has 1 as its first day.
        QCOMPARE(Workbook::dateFromSerial(0, true), QVariant(QDate(1904, 1, 1)));
        // Less than a tenth of a millisecond short of midnight. Rounding the time alone would give
        // 24:00, which is no valid time, so the day has to go up with it.
        QCOMPARE(Workbook::dateFromSerial(45291.999999999), QVariant(QDate(2024, 1, 1))); // rounds to midnight
        QVERIFY(!Workbook::dateFromSerial(-1).isValid());
        // NaN is neither below nor above a limit, so a plain range check would let it through.
        QVERIFY(!Workbook::dateFromSerial(std::nan("")).isValid());
        QCOMPARE(Workbook::dateFromSerial(2958465), QVariant(QDate(9999, 12, 31)));
    }

    void hostileFilesFailCleanly_data()
    {
        QTest::addColumn<QList<Part>>("parts"); // empty: the raw bytes below are the file
        QTest::addColumn<QByteArray>("raw");
        const QList<Part> none;
        QTest::newRow("empty file") << none << QByteArray("");
        QTest::newRow("not a zip") << none << QByteArray("名称,数量\r\n裁片,3\r\n");
        // A sound archive, so opening it works and the failure has to come from the search for the
        // workbook.
        QTest::newRow("zip without a workbook") << QList<Part> { { "readme.txt", "hello" } } << QByteArray();
        QTest::newRow("workbook without a sheet") << withPart("xl/workbook.xml", workbookXml("")) << QByteArray();
        // The null bytes remove the part while the relationship still names it. One missing sheet
        // fails the whole load, although the other one is fine.
        QTest::newRow("sheet part missing") << withPart("xl/worksheets/sheet2.xml", QByteArray()) << QByteArray();
        // workbookRels has no rId7.
        QTest::newRow("sheet without a relationship")
            << withPart("xl/workbook.xml", workbookXml("<sheet name=\"x\" sheetId=\"1\" r:id=\"rId7\"/>"))
            << QByteArray();
        QTest::newRow("malformed sheet") << withPart("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")
                                         << QByteArray();
        QTest::newRow("malformed shared strings")
            << withPart("xl/sharedStrings.xml", "<sst><si><t>x</si>") << QByteArray();
        // goodShared has three texts with the indexes 0 to 2, so 3 is the first one past the end.
        QTest::newRow("shared string index past the end")
            << withPart("xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>"))
            << QByteArray();
        QTest::newRow("negative shared string index")
            << withPart("xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"))
            << QByteArray();
        // XFD is the last column, number 16384; XFE is the next one.
        QTest::newRow("column past the grid")
            << withPart("xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"))
            << QByteArray();
        // Past the last row and too large for 32 bits as well, so an overflow while reading the
        // number must not turn it into a valid row.
        QTest::newRow("row past the grid")
            << withPart("xl/worksheets/sheet1.xml", sheetXml("<row r=\"99999999999\"><c><v>1</v></c></row>"))
            << QByteArray();
        // Each entity repeats the one before ten times: 20 characters become 200, 2000, 20000 and
        // 200000, and the text uses the last one ten times. Some hundred bytes would grow to 2
        // million characters.
        QTest::newRow("entity bomb") << withPart("xl/sharedStrings.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
            "<sst><si><t>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</t></si></sst>")
                                     << QByteArray();
        // Inflates far past the limit from a small file.
        QTest::newRow("part too large once inflated")
            << withPart("xl/worksheets/sheet1.xml", sheetXml(QByteArray(Workbook::maxEntryBytes, ' '))) << QByteArray();
    }
    void hostileFilesFailCleanly()
    {
        QFETCH(QList<Part>, parts);
        QFETCH(QByteArray, raw);
        const QString file = path("hostile.xlsx");
        // Without this, a file left by the data row before could be loaded in place of the one
        // meant here.
        QFile::remove(file);
        // The row for the empty file comes this way too: it writes no bytes, but the file exists.
        if (parts.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(raw);
        } else {
            QVERIFY(makeZip(file, parts));
        }
        Workbook wb;
        // The book has content before the load, so the checks below show that a failed load leaves
        // it empty, with neither the old cells nor half of the new ones.
        wb.write(1, 1, QStringLiteral("之前的内容"));
        QVERIFY(!wb.load(file));
        QVERIFY(!wb.errorString().isEmpty());
        QVERIFY(wb.sheetNames().isEmpty());
        QVERIFY(!wb.read(1, 1).isValid());
        QCOMPARE(wb.lastRow(), 0);
    }

    void damagedOrMissingFilesFail()
    {
        Workbook good;
        // 2000 different texts make the compressed sheet long enough for the changed byte below to
        // fall inside it.
        for (int r = 1; r <= 2000; ++r)
            good.write(r, 1, QStringLiteral("第%1行").arg(r));
        const QString file = path("whole.xlsx");
        QVERIFY(good.saveAs(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();

        // Cut in half, and one byte flipped inside the compressed data.
        const QString cut = path("cut.xlsx");
        // A zip archive keeps its directory at the end, so the first half alone has lost it.
        QFile c(cut);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(bytes.left(bytes.size() / 2));
        c.close();
        QByteArray flipped = bytes;
        // Inside the compressed texts (the sheet holds them inline).
        const int entry = flipped.indexOf("xl/worksheets/sheet1.xml");
        QVERIFY(entry >= 0);
        // The name is 24 characters long and stands in the entry's header, right before the data.
        // Going 200 bytes on from its start passes the rest of that header.
        const int at = entry + 200;
        // XOR with a value other than 0 is sure to change the byte. The damage then shows while
        // inflating or in the entry's checksum.
        flipped[at] = char(flipped[at] ^ 0x55);
        const QString damaged = path("flipped.xlsx");
        QFile d(damaged);
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.write(flipped);
        d.close();

        // The last two are no damaged files: one path does not exist and the other is a folder.
        for (const QString &name : { cut, damaged, path("does-not-exist.xlsx"), m_dir.path() }) {
            Workbook wb;
            QVERIFY2(!wb.load(name), qPrintable(name));
            QVERIFY(!wb.errorString().isEmpty());
            QVERIFY(wb.sheetNames().isEmpty());
        }
    }
};

TESS_TEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
