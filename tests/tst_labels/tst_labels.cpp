// Bundle labels: the QR code, the layouts of the fourteen styles and the
// two QR-less ones, and what the painter makes of them at 96 dpi.

#include "common/userstore.h"
#include "records/cuttingbundle.h"
#include "net/service.h"
#include "printing/labellayout.h"
#include "printing/labelqr.h"
#include "testenv.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace {

// An op as one readable line: "T x,y,w,h pt align text", "Q x,y,size text"
// or "R x,y pt text" (align L left, C centred, H centred horizontally, R
// right).
QString describe(const LabelOp &op)
{
    const QRect &r = op.rect;
    switch (op.kind) {
    case LabelOp::Text: {
        // An alignment outside the four known ones stays "?", so an unexpected flag fails the
        // comparison instead of passing for a similar one. The tests below compare the whole flag
        // value, not single bits.
        QString align = QStringLiteral("?");
        if (op.alignment == (Qt::AlignLeft | Qt::AlignTop))
            align = QStringLiteral("L");
        else if (op.alignment == Qt::AlignCenter)
            align = QStringLiteral("C");
        else if (op.alignment == (Qt::AlignHCenter | Qt::AlignTop))
            align = QStringLiteral("H");
        else if (op.alignment == (Qt::AlignRight | Qt::AlignTop))
            align = QStringLiteral("R");
        // The last arg() call fills the alignment and the text in one pass. A label text that
        // itself holds "%1" therefore comes out unchanged, which the placeholder row of
        // bedLine_data() needs.
        return QStringLiteral("T %1,%2,%3,%4 %5 %6 %7")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(op.pointSize)
            .arg(align, op.text);
    }
    case LabelOp::QrCode:
        return QStringLiteral("Q %1,%2,%3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(op.text);
    case LabelOp::RotatedText:
        // Rotated text is placed by the start of its baseline, so this line reads op.origin and
        // leaves the rectangle out.
        return QStringLiteral("R %1,%2 %3 %4").arg(op.origin.x()).arg(op.origin.y()).arg(op.pointSize).arg(op.text);
    }
    return QString();
}

// Keeps the order of the ops, so comparing two of these lists also checks the order in which a
// label is drawn.
QStringList describe(const QList<LabelOp> &ops)
{
    QStringList lines;
    for (const LabelOp &op : ops)
        lines.append(describe(op));
    return lines;
}

// The expected lines in the tables below spell out these values, so changing one here means
// changing every row that prints it. Tests that need another value change their own copy.
cuttingBundle sampleBundle()
{
    cuttingBundle b;
    b.orderid = QStringLiteral("2401010001");
    b.style = QStringLiteral("衬衫");
    b.bundle = QStringLiteral("3");
    b.size = QStringLiteral("XL");
    b.colour = QStringLiteral("红");
    b.num = QStringLiteral("25");
    b.batch = QStringLiteral("7");
    b.sequence = QStringLiteral("1-25");
    return b;
}

LabelContext contextFor(const QString &style, bool hideQr = false, const QString &mark = QString())
{
    LabelContext c;
    c.printType = style;
    c.hideQrCode = hideQr;
    c.currentMark = mark;
    // The width follows the style asked for, even when the code is hidden and a common layout is
    // used. A 60x40 style without its code is thus laid out 227 pixels wide, and a 50x30 one 189.
    c.pageWidth = labelPageSizePixels(style).width();
    c.bottomText = QStringLiteral("Tessaloom");
    // Fixed totals that match no real run: they are what turns bundle 3 into "3/40" and 25 pieces
    // into "25/1000" on the total styles.
    c.totalBundle = 40;
    c.totalNum = 1000;
    return c;
}

QImage blankPage(const QString &style)
{
    QImage image(labelPageSizePixels(style), QImage::Format_RGB32);
    // Fonts are set in points, so the image's resolution decides how large they come out: at 96
    // dpi, 14 points are about 18.7 pixels. 3780 dots per metre times 0.0254 gives 96.
    image.setDotsPerMeterX(3780); // 96 dpi
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

// Passes on the count that paintLabel() returns. The tests expect 0 when everything could be drawn
// and 1 when the label's code had to be left out.
int render(QImage *image, const QList<LabelOp> &ops)
{
    QPainter painter(image);
    painter.setPen(Qt::black);
    return paintLabel(&painter, ops);
}

// Counts pixels darker than mid-grey, so the faint edges of smoothed glyphs do not count as ink.
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Clipping to the image keeps pixel() within its valid range when a text rectangle reaches
    // past the page. right() and bottom() are inclusive in QRect, hence the "<=" in both loops: a
    // width of 100 from x 25 ends at 124.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
        }
    }
    return count;
}

// Holds the raw bytes rather than a decoded string, so a comparison with UTF-8 does not depend on
// which character set the reader assumes. Both members stay empty when nothing was read.
struct Decoded
{
    QByteArray bytes;
    QString ecLevel;
};

// Reads a QR code with zxing-cpp after putting a white border around it,
// as a printed label has white paper around its code.
Decoded decodeQr(const QImage &code)
{
    const int border = 16;
    QImage framed(code.width() + 2 * border, code.height() + 2 * border, QImage::Format_Grayscale8);
    framed.fill(255);
    {
        // The inner scope ends the painter before the pixels of framed are read through
        // constBits().
        QPainter p(&framed);
        p.drawImage(border, border, code);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // The view only points into framed, so framed has to live until ReadBarcode() returns. The row
    // stride is passed as well because QImage aligns its rows to four bytes and a row may be
    // longer than the width.
    const ZXing::ImageView view(
        framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum, framed.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    const ZXing::ByteArray &bytes = result.bytes();
    // Copies the bytes out, since the result they belong to goes away with this function.
    return { QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size())),
        QString::fromStdString(result.ecLevel()) };
}

// A text of exactly n UTF-8 bytes that holds a "_", so it is in byte mode.
QString textOfBytes(int n, const QString &start = QStringLiteral("http://x/qrcode/o/A_"))
{
    // Each "9" adds exactly one byte, so the loop cannot step over n. The default start is 20
    // bytes long, so 44 bytes take 24 nines. A start that is already n bytes or longer comes back
    // as it is.
    QString text = start;
    while (text.toUtf8().size() < n)
        text.append(QLatin1Char('9'));
    return text;
}

// Saves the rendered labels when TESS_LABEL_PNG_DIR names a folder, to look
// at them.
void keepPicture(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESS_LABEL_PNG_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Qt Test calls the slots in the order they are declared and feeds each "_data" table to the slot
// of the same name, one run per row. The tests share no members: each builds its own bundle,
// context and page, so they can also run singly.
class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void qrText();
    void qrVersionFollowsBytes_data();
    void qrVersionFollowsBytes();
    void qrPixmapHasHardModulesAndNoBorder();
    void qrDecodesBack_data();
    void qrDecodesBack();
    void tooLongQrLeavesTheCodeOut();

    void styleNamesAndPages();
    void dispatch_data();
    void dispatch();
    void classify_data();
    void classify();

    void layouts_data();
    void layouts();
    void title_data();
    void title();
    void bedLine_data();
    void bedLine();
    void totalsOfARun();
    void bottomLine();

    void everyStyleRenders_data();
    void everyStyleRenders();
    void sequenceRunsUpBesideTheCode();
    void unknownStyleRendersTheDefault();
    void labelFontIsTheInstalledCjkFont();

    void bundleRecordReadsLooseShapes();
};

void TestLabels::qrText()
{
    // The code's text is the prefix, the order number, an underscore and the bundle number.
    QCOMPARE(labelQrText(QStringLiteral("X"), QStringLiteral("12")), orderQrPrefix + QStringLiteral("X_12"));
    QVERIFY(orderQrPrefix.endsWith(QStringLiteral("/qrcode/o/")));
    // A total-style label prints 12/40 but its code names bundle 12.
    LabelContext c = contextFor(QStringLiteral("40x90显示总数样式"));
    cuttingBundle b = sampleBundle();
    b.bundle = QStringLiteral("12");
    const QList<LabelOp> ops = layoutLabel(c, b);
    QVERIFY(describe(ops).contains(QStringLiteral("T 12,44,151,28 14 L 扎号 12/40")));
    // Without this flag a layout that holds no code at all would pass the loop unnoticed.
    bool found = false;
    for (const LabelOp &op : ops) {
        if (op.kind == LabelOp::QrCode) {
            QCOMPARE(op.text, labelQrText(b.orderid, QStringLiteral("12")));
            found = true;
        }
    }
    QVERIFY(found);
}

void TestLabels::qrVersionFollowsBytes_data()
{
    QTest::addColumn<QString>("text");
    // The expected QR version, with 0 standing for a text that gets no code.
    QTest::addColumn<int>("version");

    // A single byte would fit a much smaller code, so this row pins the lower limit: no label code
    // goes below version 5.
    QTest::newRow("one byte stays at 5") << QStringLiteral("_") << 5;
    QTest::newRow("44 bytes") << textOfBytes(44) << 5;
    // The rows come in pairs around a capacity limit at the highest error correction level: 44
    // bytes still fit version 5 and 45 need version 6, and the same step follows between 58 and
    // 59.
    QTest::newRow("45 bytes") << textOfBytes(45) << 6;
    QTest::newRow("58 bytes") << textOfBytes(58) << 6;
    QTest::newRow("59 bytes") << textOfBytes(59) << 7;
    QTest::newRow("119 bytes") << textOfBytes(119) << 10;
    // Version 10 is the upper limit and ends at 119 bytes; one byte more gives no code instead of
    // a denser one.
    QTest::newRow("120 bytes") << textOfBytes(120) << 0;
    // CJK counts by its UTF-8 bytes (three each), not by characters.
    QTest::newRow("CJK, 44 bytes") << textOfBytes(44, QStringLiteral("http://x/qrcode/o/订单_")) << 5;
    // This start is 31 bytes, 18 of the address, 12 for four ideographs and one underscore, so 14
    // nines make 45. Counted in characters the text would be well short of the limit.
    QTest::newRow("CJK, 45 bytes") << textOfBytes(45, QStringLiteral("http://x/qrcode/o/订单订单_")) << 6;
}

void TestLabels::qrVersionFollowsBytes()
{
    QFETCH(QString, text);
    QFETCH(int, version);

    const std::optional<qrcodegen::QrCode> code = encodeLabelQr(text);
    // A text that is too long has to be refused by all three functions alike: no code, a null
    // image and a null pixmap.
    if (version == 0) {
        QVERIFY(!code);
        QVERIFY(labelQrImage(text).isNull());
        QVERIFY(labelQrPixmap(text, 100).isNull());
        return;
    }
    QVERIFY(code);
    QCOMPARE(code->getVersion(), version);
    // The side of a QR code in modules: version 5 has 37 and version 10 has 57.
    QCOMPARE(code->getSize(), 17 + 4 * version);
    // The mask is expected to be the same for every row, so it does not depend on the text.
    QCOMPARE(code->getMask(), 2);
    QVERIFY(code->getErrorCorrectionLevel() == qrcodegen::QrCode::Ecc::HIGH);
    const QImage image = labelQrImage(text);
    // One pixel per module and no border; enlarging is left to labelQrPixmap().
    QCOMPARE(image.size(), QSize(code->getSize(), code->getSize()));
    QCOMPARE(image.format(), QImage::Format_RGB888);
}

void TestLabels::qrPixmapHasHardModulesAndNoBorder()
{
    const QString text = labelQrText(QStringLiteral("2401010001"), QStringLiteral("3"));
    const QImage modules = labelQrImage(text);
    const std::optional<qrcodegen::QrCode> code = encodeLabelQr(text);
    QVERIFY(code);
    // Compares the whole matrix, so an image with swapped axes or inverted colours fails here,
    // before any scaling comes into it.
    for (int y = 0; y < code->getSize(); ++y) {
        for (int x = 0; x < code->getSize(); ++x)
            QCOMPARE(modules.pixel(x, y), code->getModule(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }

    // The three sizes the layouts use: 100 on the 40 mm labels, 96 on 60x40 and 80 on 30x50 and
    // 50x30. None is a multiple of a side from 37 to 57 modules, so modules come out unequal in
    // width and any smoothing would show as grey.
    for (int size : { 100, 96, 80 }) {
        const QImage scaled = labelQrPixmap(text, size).toImage();
        QCOMPARE(scaled.size(), QSize(size, size));
        // The finder patterns reach the corners: no quiet zone.
        QCOMPARE(qGray(scaled.pixel(0, 0)), 0);
        // Only three corners are checked, because a QR code has no finder pattern at the bottom
        // right.
        QCOMPARE(qGray(scaled.pixel(size - 1, 0)), 0);
        QCOMPARE(qGray(scaled.pixel(0, size - 1)), 0);
        // Nearest-neighbour scaling: nothing but black and white.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int g = qGray(scaled.pixel(x, y));
                QVERIFY2(g == 0 || g == 255, qPrintable(QStringLiteral("grey at %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void TestLabels::qrDecodesBack_data()
{
    QTest::addColumn<QString>("orderid");
    QTest::addColumn<QString>("bundle");

    QTest::newRow("plain") << QStringLiteral("2401010001") << QStringLiteral("12");
    // The ideographs take three bytes each in UTF-8, so this row shows that the encoder and the
    // comparison agree on bytes.
    QTest::newRow("CJK order number") << QStringLiteral("春季订单01") << QStringLiteral("7");
    QTest::newRow("long bundle") << QStringLiteral("2401010001") << QStringLiteral("1234567.5");
}

void TestLabels::qrDecodesBack()
{
    QFETCH(QString, orderid);
    QFETCH(QString, bundle);

    const QString text = labelQrText(orderid, bundle);
    for (int size : { 100, 96, 80 }) {
        // Decoded at every printed size, as the uneven module widths differ from one size to the
        // next.
        const Decoded d = decodeQr(labelQrPixmap(text, size).toImage());
        QCOMPARE(d.bytes, text.toUtf8());
        // The reader reports the level found in the symbol itself, so this checks what a scanner
        // would see, not what the encoder was told.
        QCOMPARE(d.ecLevel, QStringLiteral("H"));
    }
}

void TestLabels::tooLongQrLeavesTheCodeOut()
{
    const QString style = QStringLiteral("40x90经典常用样式");
    cuttingBundle b = sampleBundle();
    // 130 letters pass the 119-byte limit on their own, whatever the prefix and the bundle number
    // add.
    b.orderid = QString(130, QLatin1Char('A'));
    const QList<LabelOp> ops = layoutLabel(contextFor(style), b);
    QImage page = blankPage(style);
    // The one op that could not be drawn is the code, and it is reported through the count instead
    // of stopping the label.
    QCOMPARE(render(&page, ops), 1);
    // The square where the classic 40x90 layout puts its code. It must stay white, without a
    // partial code or a substitute. The sequence beside it starts further right and is not
    // counted.
    QCOMPARE(darkPixels(page, QRect(25, 150, 100, 100)), 0);
    // The rest of the label is there.
    QVERIFY(darkPixels(page, QRect(0, 44, 151, 28)) > 0);
    // The code comes before the bottom line in the layout, so ink here shows that painting went on
    // after the failed code.
    QVERIFY(darkPixels(page, QRect(0, 248, 151, 28)) > 0);
}

void TestLabels::styleNamesAndPages()
{
    const QStringList names = labelStyleNames();
    // The order matters as well as the number: dispatch_data() takes a name's position in this
    // list as its layout.
    QCOMPARE(names.size(), 14);
    QCOMPARE(names.first(), QStringLiteral("40x90经典常用样式"));
    QCOMPARE(names.last(), QStringLiteral("30x50胶贴无孔总数"));
    QCOMPARE(defaultLabelStyle(), QStringLiteral("40x90经典常用样式"));

    // Each name carries its page; 40 mm is 151 pixels at 96 dpi.
    const QHash<QString, QSize> pixels {
        { QStringLiteral("40x90"), QSize(151, 340) },
        { QStringLiteral("40x80"), QSize(151, 302) },
        { QStringLiteral("40x70"), QSize(151, 265) },
        { QStringLiteral("40x60"), QSize(151, 227) },
        { QStringLiteral("60x40"), QSize(227, 151) },
        { QStringLiteral("50x30"), QSize(189, 113) },
        { QStringLiteral("30x50"), QSize(113, 189) },
    };
    for (const QString &name : names) {
        // Relies on each name starting with two digits, an "x" and two digits, as in "40x90". The
        // same five characters are the key into the pixel table.
        const QString paper = name.left(5);
        const QStringList mm = paper.split(QLatin1Char('x'));
        QCOMPARE(labelPageSizeMm(name), QSizeF(mm[0].toDouble(), mm[1].toDouble()));
        // Pixels are millimetres / 25.4 * 96, rounded to the nearest: 70 mm is 264.6 and gives
        // 265, while 30 mm is 113.4 and gives 113.
        QCOMPARE(labelPageSizePixels(name), pixels.value(paper));
        QCOMPARE(resolveLabelStyle(name), name);
    }
    // Names are matched exactly: a capital "X" already makes the name unknown, and an unknown name
    // becomes the default style.
    QCOMPARE(resolveLabelStyle(QStringLiteral("40X90经典常用样式")), defaultLabelStyle());
    // An unknown name still gets a page, that of the default style, so callers need not check the
    // name first.
    QCOMPARE(labelPageSizeMm(QStringLiteral("不存在")), QSizeF(40, 90));
}

void TestLabels::dispatch_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("hideQr");
    QTest::addColumn<int>("layout");

    const QStringList names = labelStyleNames();
    // Expects the layouts to be numbered in the order of labelStyleNames(). A style added to one
    // has to go to the same place in the other, or the rows after it fail.
    for (int i = 0; i < names.size(); ++i)
        QTest::addRow("shown %d", i + 1) << names[i] << false << i;
    QTest::newRow("unknown, shown") << QStringLiteral("A4样式") << false << int(LabelLayout::Classic40x90);
    QTest::newRow("empty, shown") << QString() << false << int(LabelLayout::Classic40x90);
    // The name is not trimmed, so the leading blank makes it unknown and the total style is not
    // chosen.
    QTest::newRow("blank in front") << QStringLiteral(" 40x90显示总数样式") << false << int(LabelLayout::Classic40x90);
    // Without a code only two layouts are left, and words in the name choose between them. "总数"
    // leads to the total layout unless "经典" is there too; every other name, known or not, gets the
    // classic one.
    QTest::newRow("hidden total 40x90") << QStringLiteral("40x90显示总数样式") << true << int(LabelLayout::NoQrTotal);
    QTest::newRow("hidden total 60x40") << QStringLiteral("60x40胶贴无孔总数") << true << int(LabelLayout::NoQrTotal);
    QTest::newRow("hidden classic 50x30")
        << QStringLiteral("50x30胶贴无孔经典") << true << int(LabelLayout::NoQrClassic);
    QTest::newRow("hidden 常用") << QStringLiteral("常用") << true << int(LabelLayout::NoQrClassic);
    QTest::newRow("hidden unknown") << QStringLiteral("A4样式") << true << int(LabelLayout::NoQrClassic);
    QTest::newRow("hidden 经典 beats 总数") << QStringLiteral("经典总数") << true << int(LabelLayout::NoQrClassic);
}

void TestLabels::dispatch()
{
    QFETCH(QString, style);
    QFETCH(bool, hideQr);
    QFETCH(int, layout);
    // Compared as int because the table's column holds int.
    QCOMPARE(int(chooseLabelLayout(style, hideQr)), layout);
}

void TestLabels::classify_data()
{
    QTest::addColumn<QString>("text");
    // As the rows show, 0 means no letters at all, 1 letters outside the accepted ideographs, 2
    // accepted ideographs only and 3 both kinds together.
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("digits and signs") << QStringLiteral("12-3/4 #") << 0;
    QTest::newRow("Latin with digits") << QStringLiteral("AB-1234") << 1;
    QTest::newRow("Greek and Cyrillic") << QStringLiteral("αЖ") << 1;
    QTest::newRow("kana") << QStringLiteral("カナ") << 1;
    // The accepted basic range ends at U+9FA5, so the very next ideograph counts with the other
    // letters, as do kana and the compatibility ideographs.
    QTest::newRow("ideograph past U+9FA5") << QString(QChar(0x9FA6)) << 1;
    QTest::newRow("compatibility ideograph") << QString(QChar(0xF900)) << 1;
    // Blanks, punctuation and digits do not change the class: this text stays 2, while a single
    // Latin letter, as in the mixed row, makes it 3.
    QTest::newRow("CJK with blanks and signs") << QStringLiteral("衬 衫！2") << 2;
    QTest::newRow("extension A") << QString(QChar(0x3400)) << 2;
    // In a QString this is two UTF-16 units. They have to be joined into one code point before the
    // ranges are tested, since neither half is an ideograph by itself.
    QTest::newRow("surrogate pair U+20000") << QString::fromUcs4(U"\U00020000") << 2;
    QTest::newRow("U+2A700") << QString::fromUcs4(U"\U0002A700") << 2;
    QTest::newRow("mixed") << QStringLiteral("衬衫A") << 3;
    QTest::newRow("mixed, pair first") << QString::fromUcs4(U"\U00020000x") << 3;
}

void TestLabels::classify()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(classifyTextScript(text), expected);
}

// Every layout in full for one bundle: order number 2401010001, style 衬衫,
// bundle 3, size XL, colour 红, 25 pieces, bed 7, set sequence 1-25, no
// remark, a run of 40 labels with 1000 pieces.
void TestLabels::layouts_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("hideQr");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QStringList>("expected");

    // Starts with a blank because describe() puts one between the size and the text, which lets
    // the rows append it straight after the size.
    const QString qr = QStringLiteral(" ") + labelQrText(QStringLiteral("2401010001"), QStringLiteral("3"));

    // The plainest layout: six captioned lines, the code below them, the sequence running up its
    // right side and the bottom line last. The text rectangles take the full page width although
    // they start at x 12.
    const QStringList tall90 {
        "T 12,24,151,28 14 L 款式 衬衫",
        "T 12,44,151,28 14 L 扎号 3",
        "T 12,65,151,28 14 L 尺码 XL",
        "T 12,86,151,28 14 L 数量 25",
        "T 12,107,151,28 14 L 颜色 红",
        "T 12,128,151,28 14 L 床次 7",
        "Q 25,150,100" + qr,
        "R 140,250 12 1-25",
        "T 0,248,151,28 15 C Tessaloom",
    };
    QTest::newRow("40x90 classic") << "40x90经典常用样式" << false << "1-25" << tall90;
    // The total style has as many lines as the classic one. The colour moves up behind the size,
    // and the line this frees carries the pieces of the whole run.
    QTest::newRow("40x90 total") << "40x90显示总数样式" << false << "1-25"
                                 << QStringList {
                                        "T 12,24,151,28 14 L 款式 衬衫",
                                        "T 12,44,151,28 14 L 扎号 3/40",
                                        "T 12,65,151,28 14 L 尺码 XL/红",
                                        "T 12,86,151,28 14 L 数量 25",
                                        "T 12,107,151,28 14 L 总裁 1000",
                                        "T 12,128,151,28 14 L 床次 7",
                                        "Q 25,150,100" + qr,
                                        "R 140,250 12 1-25",
                                        "T 0,248,151,28 15 C Tessaloom",
                                    };
    // A shorter page has room for one line less, so here the classic style joins size and colour
    // too. Both 40x70 styles draw these same labels, with no coordinates of their own.
    QStringList tall80 {
        "T 12,24,151,28 14 L 款式 衬衫",
        "T 12,41,151,28 14 L 扎号 3",
        "T 12,57,151,28 14 L 尺码 XL/红",
        "T 12,73,151,28 14 L 数量 25",
        "T 12,89,151,28 14 L 床次 7",
        "Q 25,110,100" + qr,
        "R 140,210 12 1-25",
        "T 0,205,151,28 15 C Tessaloom",
    };
    QTest::newRow("40x80 classic") << "40x80经典常用样式" << false << "1-25" << tall80;
    QTest::newRow("40x70 classic draws the 40x80 label") << "40x70胶贴无孔经典" << false << "1-25" << tall80;
    // Only the bundle and quantity lines differ, at index 1 and 3. With no line to spare, the
    // total goes behind the quantity as "25/1000".
    QStringList total80 = tall80;
    total80[1] = "T 12,41,151,28 14 L 扎号 3/40";
    total80[3] = "T 12,73,151,28 14 L 数量 25/1000";
    QTest::newRow("40x80 total") << "40x80显示总数样式" << false << "1-25" << total80;
    QTest::newRow("40x70 total") << "40x70胶贴无孔总数" << false << "1-25" << total80;
    // The same five lines as on 40x80, moved up 8 pixels, with the code 10 higher, so that
    // everything ends sooner.
    const QStringList tall60 {
        "T 12,16,151,28 14 L 款式 衬衫",
        "T 12,33,151,28 14 L 扎号 3",
        "T 12,49,151,28 14 L 尺码 XL/红",
        "T 12,65,151,28 14 L 数量 25",
        "T 12,81,151,28 14 L 床次 7",
        "Q 25,100,100" + qr,
        "R 140,200 12 1-25",
        "T 0,195,151,28 15 C Tessaloom",
    };
    QTest::newRow("40x60 classic") << "40x60胶贴无孔经典" << false << "1-25" << tall60;
    QTest::newRow("40x60 total") << "40x60胶贴无孔总数" << false << "1-25"
                                 << QStringList {
                                        "T 12,16,151,28 14 L 款式 衬衫",
                                        "T 12,33,151,28 14 L 扎号 3/40",
                                        "T 12,49,151,28 14 L 尺码 XL/红",
                                        "T 12,65,151,28 14 L 数量 25/1000",
                                        "T 12,81,151,28 14 L 床次 7",
                                        "Q 25,100,100" + qr,
                                        "R 140,200 12 1-25",
                                        "T 0,195,151,28 15 C Tessaloom",
                                    };
    // On the narrow page the font drops to 11 points and the code to 80 pixels, which leaves space
    // for a colour line of its own again.
    QTest::newRow("30x50 classic") << "30x50胶贴无孔经典" << false << "1-25"
                                   << QStringList {
                                          "T 6,6,113,24 11 L 款式 衬衫",
                                          "T 6,21,113,24 11 L 扎号 3",
                                          "T 6,32,113,24 11 L 尺码 XL",
                                          "T 6,46,113,24 11 L 数量 25",
                                          "T 6,59,113,24 11 L 颜色 红",
                                          "T 6,72,113,24 11 L 床次 7",
                                          "Q 16,87,80" + qr,
                                          "R 109,167 10 1-25",
                                          "T 0,164,113,24 11 C Tessaloom",
                                      };
    QTest::newRow("30x50 total") << "30x50胶贴无孔总数" << false << "1-25"
                                 << QStringList {
                                        "T 6,6,113,24 11 L 款式 衬衫",
                                        "T 6,21,113,24 11 L 扎号 3/40",
                                        "T 6,35,113,24 11 L 尺码 XL/红",
                                        "T 6,49,113,24 11 L 数量 25/1000",
                                        "T 6,64,113,24 11 L 床次 7",
                                        "Q 16,87,80" + qr,
                                        "R 109,167 10 1-25",
                                        "T 0,164,113,24 11 C Tessaloom",
                                    };
    // On a wide page the code stands to the right of the text. The lines beside it are 104 wide
    // and end at x 112, clear of the code at 120. The sequence is ordinary right-aligned text
    // above the code, not rotated.
    QTest::newRow("60x40 classic") << "60x40胶贴无孔经典" << false << "1-25"
                                   << QStringList {
                                          "T 8,9,234,28 14 L 款式 衬衫",
                                          "T 8,32,104,28 14 L 扎号 3",
                                          "T 8,55,104,28 14 L 尺码 XL",
                                          "T 8,78,104,28 14 L 数量 25",
                                          "T 8,101,104,28 14 L 颜色 红",
                                          "T 8,125,234,28 14 L 床次 7",
                                          "Q 120,29,96" + qr,
                                          "T 120,9,96,28 12 R 1-25",
                                          "T 118,121,104,28 15 C Tessaloom",
                                      };
    // This row leaves the sequence empty, so it also shows that the text above the code is dropped
    // without moving anything else.
    QTest::newRow("60x40 total") << "60x40胶贴无孔总数" << false << ""
                                 << QStringList {
                                        "T 8,9,234,28 14 L 款式 衬衫",
                                        "T 8,32,104,28 14 L 扎号 3/40",
                                        "T 8,55,104,28 14 L 尺码 XL/红",
                                        "T 8,78,104,28 14 L 数量 25",
                                        "T 8,101,104,28 14 L 总裁 1000",
                                        "T 8,125,234,28 14 L 床次 7",
                                        "Q 120,29,96" + qr,
                                        "T 118,121,104,28 15 C Tessaloom",
                                    };
    // The left column ends at x 90, before the code at 100. The bottom line belongs to that column
    // here, one point smaller and aligned left, instead of being centred across the page.
    QTest::newRow("50x30 classic") << "50x30胶贴无孔经典" << false << "1-25"
                                   << QStringList {
                                          "T 5,5,85,16 9 L 款式 衬衫",
                                          "T 5,18,85,16 9 L 扎号 3",
                                          "T 5,31,85,16 9 L 尺码 XL",
                                          "T 5,44,85,16 9 L 数量 25",
                                          "T 5,57,85,16 9 L 颜色 红",
                                          "T 5,70,85,16 9 L 床次 7",
                                          "T 5,84,85,16 8 L Tessaloom",
                                          "Q 100,23,80" + qr,
                                          "T 100,7,80,16 8 R 1-25",
                                      };
    QTest::newRow("50x30 total") << "50x30胶贴无孔总数" << false << "1-25"
                                 << QStringList {
                                        "T 5,5,85,16 9 L 款式 衬衫",
                                        "T 5,20,85,16 9 L 扎号 3/40",
                                        "T 5,35,85,16 9 L 尺码 XL/红",
                                        "T 5,50,85,16 9 L 数量 25/1000",
                                        "T 5,65,85,16 9 L 床次 7",
                                        "T 5,81,85,16 8 L Tessaloom",
                                        "Q 100,23,80" + qr,
                                        "T 100,7,80,16 8 R 1-25",
                                    };
    // With no code to stand beside, the sequence becomes a captioned line of its own after the
    // bundle number. That pushes the lines below it down by about 20 pixels, the size from 65 to
    // 85 for instance.
    QTest::newRow("no code, classic, with sequence") << "40x90经典常用样式" << true << "1-25"
                                                     << QStringList {
                                                            "T 12,24,151,28 14 L 款式 衬衫",
                                                            "T 12,44,151,28 14 L 扎号 3",
                                                            "T 12,65,151,28 14 L 套序 1-25",
                                                            "T 12,85,151,28 14 L 尺码 XL",
                                                            "T 12,106,151,28 14 L 数量 25",
                                                            "T 12,127,151,28 14 L 颜色 红",
                                                            "T 12,148,151,28 14 L 床次 7",
                                                            "T 0,180,151,28 15 C Tessaloom",
                                                        };
    // The layout without a code is shared by all papers; only the width of the rectangles follows
    // the page, here 227.
    QTest::newRow("no code, total, without sequence") << "60x40胶贴无孔总数" << true << ""
                                                      << QStringList {
                                                             "T 12,24,227,28 14 L 款式 衬衫",
                                                             "T 12,44,227,28 14 L 扎号 3/40",
                                                             "T 12,65,227,28 14 L 尺码 XL/红",
                                                             "T 12,86,227,28 14 L 数量 25",
                                                             "T 12,107,227,28 14 L 总裁 1000",
                                                             "T 12,128,227,28 14 L 床次 7",
                                                             "T 0,180,227,28 15 C Tessaloom",
                                                         };
    QStringList noSequence90 = tall90;
    // Index 7 is the rotated sequence. Without one, just that op goes and the other lines keep
    // their places.
    noSequence90.removeAt(7);
    QTest::newRow("40x90 without sequence") << "40x90经典常用样式" << false << "" << noSequence90;
}

void TestLabels::layouts()
{
    QFETCH(QString, style);
    QFETCH(bool, hideQr);
    QFETCH(QString, sequence);
    QFETCH(QStringList, expected);

    cuttingBundle b = sampleBundle();
    b.sequence = sequence;
    // Compares the complete list, so an op that is missing, added or out of order fails as well as
    // a wrong coordinate.
    QCOMPARE(describe(layoutLabel(contextFor(style, hideQr), b)), expected);
}

void TestLabels::title_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    const QString s90 = QStringLiteral("40x90经典常用样式");
    const QString s80 = QStringLiteral("40x80显示总数样式");
    const QString s60 = QStringLiteral("40x60胶贴无孔经典");
    const QString s30 = QStringLiteral("30x50胶贴无孔经典");
    const QString pair = QString::fromUcs4(U"\U00020000");

    // A short title has the caption "款式" and starts at x 12 with the other lines.
    QTest::newRow("two ideographs") << s90 << "衬衫"
                                    << "T 12,24,151,28 14 L 款式 衬衫";
    // A title that is too long loses the caption, drops to 12 points and is centred over the full
    // page width. For ideographs this starts at five characters.
    QTest::newRow("five ideographs") << s90 << "男士长袖衫"
                                     << "T 0,16,151,28 12 C 男士长袖衫";
    // On the 80 and 60 mm labels the long title keeps the height of the captioned one and is
    // centred horizontally only; on 40x90 it also moves up, from 24 to 16.
    QTest::newRow("five ideographs, 40x80") << s80 << "男士长袖衫"
                                            << "T 0,24,151,28 12 H 男士长袖衫";
    QTest::newRow("five ideographs, 40x60") << s60 << "男士长袖衫"
                                            << "T 0,16,151,28 12 H 男士长袖衫";
    // Titles with Latin letters and no ideographs may be longer: seven characters keep the caption
    // and eight do not, with hyphen and digits counted.
    QTest::newRow("seven Latin, hyphen, digits") << s90 << "AB-1234"
                                                 << "T 12,24,151,28 14 L 款式 AB-1234";
    QTest::newRow("eight Latin, hyphen, digits") << s90 << "AB-12345"
                                                 << "T 0,16,151,28 12 C AB-12345";
    // Digits alone fall under the shorter limit: five of them lose the caption, although seven
    // characters with letters among them keep it.
    QTest::newRow("five digits") << s90 << "12345"
                                 << "T 0,16,151,28 12 C 12345";
    QTest::newRow("four mixed") << s90 << "衬衫AB"
                                << "T 12,24,151,28 14 L 款式 衬衫AB";
    // The length is taken in UTF-16 units, so two characters outside the basic plane count as four
    // and still fit, while three count as six and do not.
    QTest::newRow("two pairs are four units") << s90 << pair + pair << "T 12,24,151,28 14 L 款式 " + pair + pair;
    QTest::newRow("three pairs are six units")
        << s90 << pair + pair + pair << "T 0,16,151,28 12 C " + pair + pair + pair;
    QTest::newRow("30x50, four Latin") << s30 << "ABCD"
                                       << "T 6,6,113,24 11 L 款式 ABCD";
    // The limits are lower on the narrow label: six Latin letters lose the caption here, and so do
    // four ideographs, which still keep it on 40x90.
    QTest::newRow("30x50, six Latin") << s30 << "ABCDEF"
                                      << "T 0,6,113,24 9 H ABCDEF";
    QTest::newRow("30x50, four ideographs") << s30 << "男士衬衫"
                                            << "T 0,6,113,24 9 H 男士衬衫";
    QTest::newRow("60x40 always has the caption") << "60x40胶贴无孔经典"
                                                  << "男士长袖衬衫秋冬款"
                                                  << "T 8,9,234,28 14 L 款式 男士长袖衬衫秋冬款";
    // "hidden" is not a style name but a mark for title(), which then lays out the default style
    // with its code switched off.
    QTest::newRow("no code, five ideographs") << "hidden"
                                              << "男士长袖衫"
                                              << "T 0,16,151,28 12 C 男士长袖衫";
}

void TestLabels::title()
{
    QFETCH(QString, style);
    QFETCH(QString, title);
    QFETCH(QString, expected);

    const bool hidden = style == QLatin1String("hidden");
    cuttingBundle b = sampleBundle();
    b.style = title;
    const LabelContext c = contextFor(hidden ? defaultLabelStyle() : style, hidden);
    // Reads the first op only: each layout starts with the title, which everyStyleRenders() relies
    // on too.
    QCOMPARE(describe(layoutLabel(c, b).first()), expected);
}

void TestLabels::bedLine_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("hideQr");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("expected");

    const QString s90 = QStringLiteral("40x90经典常用样式");
    QTest::newRow("A bed, no remark") << s90 << false << "3"
                                      << ""
                                      << "T 12,128,151,28 14 L 床次 3";
    // A remark of up to two characters follows the bed number on the captioned line.
    QTest::newRow("A bed, two") << s90 << false << "3"
                                << "前幅"
                                << "T 12,128,151,28 14 L 床次 3 前幅";
    // From three characters on the caption goes, the bed becomes "3床" and the line is centred over
    // the whole page width.
    QTest::newRow("A bed, three") << s90 << false << "3"
                                  << "前幅袖"
                                  << "T 0,128,151,28 14 H 3床 前幅袖";
    // With neither bed nor remark the caption is still printed, and its trailing blank is part of
    // the expected text.
    QTest::newRow("A no bed, no remark") << s90 << false << ""
                                         << ""
                                         << "T 12,128,151,28 14 L 床次 ";
    // Without a bed number the remark takes the line under its own caption, "备注". There is then
    // room for three characters; the fourth drops the caption and centres the line.
    QTest::newRow("A no bed, one") << s90 << false << ""
                                   << "袖"
                                   << "T 12,128,151,28 14 L 备注 袖";
    QTest::newRow("A no bed, three") << s90 << false << ""
                                     << "前幅袖"
                                     << "T 12,128,151,28 14 L 备注 前幅袖";
    QTest::newRow("A no bed, four") << s90 << false << ""
                                    << "前幅袖子"
                                    << "T 0,128,151,28 14 H 前幅袖子";
    QTest::newRow("A 40x80") << "40x80经典常用样式" << false << "3"
                             << ""
                             << "T 12,89,151,28 14 L 床次 3";
    QTest::newRow("A 40x60") << "40x60胶贴无孔总数" << false << "3"
                             << ""
                             << "T 12,81,151,28 14 L 床次 3";
    // The remark is measured in characters whatever the script: three Latin letters already switch
    // to the centred form.
    QTest::newRow("A 30x50 classic") << "30x50胶贴无孔经典" << false << "3"
                                     << "ABC"
                                     << "T 0,72,113,24 11 H 3床 ABC";
    QTest::newRow("A 30x50 total") << "30x50胶贴无孔总数" << false << "3"
                                   << ""
                                   << "T 6,64,113,24 11 L 床次 3";
    // Shows that the hidden code decides the layout: a 50x30 style gets the common 14 point line,
    // only with its own page width of 189.
    QTest::newRow("A no code") << "50x30胶贴无孔经典" << true << "3"
                               << "AB"
                               << "T 12,128,189,28 14 L 床次 3 AB";

    const QString s60 = QStringLiteral("60x40胶贴无孔经典");
    // The styles with the code at the right join bed and remark with "|" and keep the line aligned
    // left at every length, since centring it would run it towards the code.
    QTest::newRow("B bed, no remark") << s60 << false << "3"
                                      << ""
                                      << "T 8,125,234,28 14 L 床次 3";
    QTest::newRow("B bed, two") << s60 << false << "3"
                                << "前幅"
                                << "T 8,125,234,28 14 L 床次 3|前幅";
    QTest::newRow("B bed, three") << s60 << false << "3"
                                  << "前幅袖"
                                  << "T 8,125,234,28 14 L 3床|前幅袖";
    // These layouts keep the bed caption even when only the remark is there, instead of changing
    // to "备注".
    QTest::newRow("B no bed, two") << s60 << false << ""
                                   << "前幅"
                                   << "T 8,125,234,28 14 L 床次 |前幅";
    QTest::newRow("B 50x30 classic") << "50x30胶贴无孔经典" << false << "3"
                                     << "前幅"
                                     << "T 5,70,85,16 9 L 床次 3|前幅";
    QTest::newRow("B 50x30 total") << "50x30胶贴无孔总数" << false << "3"
                                   << "前幅袖"
                                   << "T 5,65,85,16 9 L 3床|前幅袖";
    // Bed and remark are free text and may look like placeholders. Filled in one after the other
    // with arg(), a "%1" or "%2" in the first would be replaced by the second; here both have to
    // come out as typed.
    QTest::newRow("B remark with a placeholder") << s60 << false << "%2"
                                                 << "%1"
                                                 << "T 8,125,234,28 14 L 床次 %2|%1";
}

void TestLabels::bedLine()
{
    QFETCH(QString, style);
    QFETCH(bool, hideQr);
    QFETCH(QString, batch);
    QFETCH(QString, mark);
    QFETCH(QString, expected);

    cuttingBundle b = sampleBundle();
    b.batch = batch;
    // In the layout without a code a sequence adds a line and moves the bed line from y 128 to
    // 148. Clearing it lets the rows expect 128.
    b.sequence.clear();
    const QStringList ops = describe(layoutLabel(contextFor(style, hideQr, mark), b));
    // The bed line's position in the list differs between layouts, so the test looks for it
    // anywhere and prints the whole label when it is missing.
    QVERIFY2(ops.contains(expected), qPrintable(ops.join(QLatin1Char('\n'))));
}

void TestLabels::totalsOfARun()
{
    QList<cuttingBundle> run;
    for (int i = 1; i <= 40; ++i) {
        cuttingBundle b = sampleBundle();
        b.bundle = QString::number(i);
        b.num = QStringLiteral("25");
        run.append(b);
    }
    // 40 bundles of 25 pieces give 40 labels and 1000 pieces. The caller copies both figures into
    // the context, as layoutLabel() sees only one bundle at a time.
    LabelRunTotals totals = labelRunTotals(run);
    QCOMPARE(totals.totalBundle, 40);
    QCOMPARE(totals.totalNum, qint64(1000));

    LabelContext c = contextFor(QStringLiteral("40x90显示总数样式"));
    c.totalBundle = totals.totalBundle;
    c.totalNum = totals.totalNum;
    cuttingBundle first = run.first();
    first.colour.clear(); // printed as 标色
    QStringList ops = describe(layoutLabel(c, first));
    QVERIFY(ops.contains(QStringLiteral("T 12,44,151,28 14 L 扎号 1/40")));
    QVERIFY(ops.contains(QStringLiteral("T 12,107,151,28 14 L 总裁 1000")));
    QVERIFY(ops.contains(QStringLiteral("T 12,65,151,28 14 L 尺码 XL/标色")));

    // The same bundle and totals in another style: 40x80 puts the sum behind the quantity and has
    // no "总裁" line.
    c.printType = QStringLiteral("40x80显示总数样式");
    ops = describe(layoutLabel(c, first));
    QVERIFY(ops.contains(QStringLiteral("T 12,73,151,28 14 L 数量 25/1000")));
    QVERIFY(!ops.join(QLatin1Char('\n')).contains(QStringLiteral("总裁")));

    // Three selected bundles: the total is the number of labels, not the
    // highest bundle number. A quantity that is not a number adds nothing.
    QList<cuttingBundle> selected;
    for (const char *n : { "7", "8", "9" }) {
        cuttingBundle b = sampleBundle();
        b.bundle = QString::fromLatin1(n);
        selected.append(b);
    }
    // This bundle still counts as a label but adds no pieces, so the totals become 3 labels and 25
    // + 25 = 50 pieces.
    selected[2].num = QStringLiteral("十");
    totals = labelRunTotals(selected);
    QCOMPARE(totals.totalBundle, 3);
    QCOMPARE(totals.totalNum, qint64(50));
    c.printType = QStringLiteral("40x90显示总数样式");
    c.totalBundle = totals.totalBundle;
    c.totalNum = totals.totalNum;
    // A selection can thus print a bundle number above its total, here 7 of 3.
    QVERIFY(describe(layoutLabel(c, selected.first())).contains(QStringLiteral("T 12,44,151,28 14 L 扎号 7/3")));
}

void TestLabels::bottomLine()
{
    UserStore user;
    QCOMPARE(labelBottomText(user), QStringLiteral("Tessaloom"));
    user.printname = QStringLiteral("宏达制衣厂");
    // A stored name alone changes nothing; it is printed only once isshowprintname is set.
    QCOMPARE(labelBottomText(user), QStringLiteral("Tessaloom"));
    user.isshowprintname = true;
    QCOMPARE(labelBottomText(user), QStringLiteral("宏达制衣厂"));
    user.printname.clear();
    // With the switch on, an empty name is taken as it is and does not bring the standard text
    // back.
    QCOMPARE(labelBottomText(user), QString());

    // An empty line leaves the bottom of the label blank.
    const QString style = defaultLabelStyle();
    cuttingBundle b = sampleBundle();
    b.sequence.clear();
    LabelContext c = contextFor(style);
    c.bottomText = labelBottomText(user);
    QImage page = blankPage(style);
    // An empty text is not a failure: the count stays 0.
    QCOMPARE(render(&page, layoutLabel(c, b)), 0);
    // The strip from y 251 to the lower edge of the 340 pixel page. The code ends at 249 and the
    // sequence is cleared, so only the bottom line could leave ink here.
    QCOMPARE(darkPixels(page, QRect(0, 251, 151, 89)), 0);
    c.bottomText = QStringLiteral("宏达制衣厂");
    // Starts from a white page again, so the ink found next comes from this rendering alone.
    page = blankPage(style);
    render(&page, layoutLabel(c, b));
    QVERIFY(darkPixels(page, QRect(0, 251, 151, 89)) > 0);
}

void TestLabels::everyStyleRenders_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("hideQr");
    for (const QString &name : labelStyleNames()) {
        QTest::newRow(qPrintable(name)) << name << false;
        // Each style is rendered a second time without its code, which makes 28 rows for 14
        // styles.
        QTest::newRow(qPrintable(name + QStringLiteral(" no code"))) << name << true;
    }
}

void TestLabels::everyStyleRenders()
{
    QFETCH(QString, style);
    QFETCH(bool, hideQr);

    const cuttingBundle b = sampleBundle();
    const QList<LabelOp> ops = layoutLabel(contextFor(style, hideQr, QStringLiteral("前幅")), b);
    QImage page = blankPage(style);
    // At these lengths every code fits, so nothing may be left out, in any style.
    QCOMPARE(render(&page, ops), 0);
    keepPicture(page, style + (hideQr ? QStringLiteral("-nocode") : QString()));

    // The title is drawn where the layout put it.
    const LabelOp &title = ops.first();
    QVERIFY(darkPixels(page, title.rect) > 0);

    int codes = 0;
    for (const LabelOp &op : ops) {
        if (op.kind != LabelOp::QrCode)
            continue;
        ++codes;
        // Checked before the copy, because QImage::copy() pads whatever lies outside the image
        // instead of failing.
        QVERIFY(page.rect().contains(op.rect));
        const QImage code = page.copy(op.rect);
        // A black corner shows that the code starts exactly at the op's rectangle, with no offset
        // or border of its own.
        QCOMPARE(qGray(code.pixel(0, 0)), 0);
        // Decoded from the finished page, so text painted over the code or a wrong scale would
        // show up here as well.
        QCOMPARE(decodeQr(code).bytes, labelQrText(b.orderid, b.bundle).toUtf8());
    }
    QCOMPARE(codes, hideQr ? 0 : 1);
}

void TestLabels::sequenceRunsUpBesideTheCode()
{
    const QString style = defaultLabelStyle();
    // Code at (25, 150, 100, 100); the sequence's baseline starts at
    // (140, 250) and runs upwards, its glyphs between the code and x 140.
    const QRect besideCode(126, 150, 15, 100);
    cuttingBundle b = sampleBundle();
    QImage page = blankPage(style);
    render(&page, layoutLabel(contextFor(style), b));
    QVERIFY(darkPixels(page, besideCode) > 0);
    // Nothing may lie right of the baseline or, in the next check, below its start. Together they
    // rule out text turned the other way or running down the page.
    QCOMPARE(darkPixels(page, QRect(141, 150, 10, 100)), 0);
    QCOMPARE(darkPixels(page, QRect(126, 250, 25, 2)), 0);
    // Long enough to show the direction: the text grows upwards.
    b.sequence = QStringLiteral("1-25-1-25");
    QImage longer = blankPage(style);
    render(&longer, layoutLabel(contextFor(style), b));
    // Compares the upper half of the strip, y 150 to 199. Text starting at the bottom fills that
    // half only as it gets longer, so the longer sequence must leave more ink there.
    QVERIFY(darkPixels(longer, QRect(126, 150, 15, 50)) > darkPixels(page, QRect(126, 150, 15, 50)));

    b.sequence.clear();
    QImage none = blankPage(style);
    render(&none, layoutLabel(contextFor(style), b));
    // The control for the checks above: without a sequence the strip is white, so the ink counted
    // before was the sequence and not the code or another line.
    QCOMPARE(darkPixels(none, besideCode), 0);
}

void TestLabels::unknownStyleRendersTheDefault()
{
    const cuttingBundle b = sampleBundle();
    LabelContext unknown = contextFor(QStringLiteral("旧版样式"));
    // The page width of an unknown style is already that of the default page, which the equal
    // layouts in the next check depend on.
    QCOMPARE(unknown.pageWidth, 151);
    QCOMPARE(layoutLabel(unknown, b), layoutLabel(contextFor(defaultLabelStyle()), b));

    QImage a = blankPage(unknown.printType);
    QImage d = blankPage(defaultLabelStyle());
    QCOMPARE(render(&a, layoutLabel(unknown, b)), 0);
    render(&d, layoutLabel(contextFor(defaultLabelStyle()), b));
    // Two blank pages would also be equal, so this makes sure that something was drawn before the
    // images are compared.
    QVERIFY(darkPixels(a, a.rect()) > 0);
    QCOMPARE(a, d);
}

void TestLabels::labelFontIsTheInstalledCjkFont()
{
    // SimSun is a Windows font: labels use the machine's CJK font instead of
    // whatever the font matcher would guess, so their text keeps its width.
    const QFont font = labelFont(14);
    QCOMPARE(font.pointSize(), 14);
    QCOMPARE(font.weight(), int(QFont::Bold));
    // QFontInfo names the font that was really matched. The family set on the QFont itself would
    // say nothing about what is installed.
    const QFontInfo info(font);
    QVERIFY2(
        QFontDatabase().families(QFontDatabase::SimplifiedChinese).contains(info.family()), qPrintable(info.family()));
    // Family support alone does not promise every glyph, so one character that the labels print in
    // "总裁" is looked up directly.
    QVERIFY(QFontMetrics(font).inFont(QChar(0x88C1))); // 裁
}

void TestLabels::bundleRecordReadsLooseShapes()
{
    // The same record with its fields in mixed JSON types: numbers where texts are kept, texts
    // where numbers are kept, and a null.
    const QJsonObject sent {
        { "bundle", 12 },
        { "sequence", "1-25" },
        { "size", "XL" },
        { "colour", "红" },
        { "batch", "3" },
        { "num", "25" },
        { "mainid", "m1" },
        { "style", "衬衫" },
        { "orderid", 2401010001.0 },
        { "loss", "2" },
        { "printed", true },
        { "_id", "b1" },
        { "work", QJsonValue() },
    };
    const cuttingBundle b = cuttingBundle::fromJson(sent);
    QCOMPARE(b.bundle, QStringLiteral("12"));
    // The order number arrives as a double and has to come back as plain digits, with no decimal
    // point and no exponent, because it goes into the text of the QR code.
    QCOMPARE(b.orderid, QStringLiteral("2401010001"));
    QCOMPARE(b.work, QString());
    QCOMPARE(b.quantity(), qint64(25));
    // hasLoss tells a loss that was sent from one that was absent, which the number alone could
    // not do.
    QVERIFY(b.hasLoss);
    QCOMPARE(b.loss, qint64(2));
    QVERIFY(b.printed);
    QCOMPARE(b._id, QStringLiteral("b1"));

    const QJsonObject out = b.toJson();
    // Writing back settles the types: the bundle number was sent as a number and leaves as text,
    // while the loss was sent as text and leaves as a number.
    QCOMPARE(out.value("bundle"), QJsonValue("12"));
    QCOMPARE(out.value("num"), QJsonValue("25"));
    QCOMPARE(out.value("loss"), QJsonValue(2));
    // The id and the printed mark are read but not written back, although both were sent.
    QVERIFY(!out.contains("_id"));
    QVERIFY(!out.contains("printed"));
    QVERIFY(!out.contains("des"));
    // Reading the written form and writing it again must change nothing, so a record can go back
    // and forth without drifting.
    QCOMPARE(cuttingBundle::fromJson(out).toJson(), out);

    const cuttingBundle plain = cuttingBundle::fromJson({ { "num", "二十" }, { "printed", "0" } });
    // A quantity that cannot be read counts as 0, which is why such a bundle adds nothing to the
    // totals of a run.
    QCOMPARE(plain.quantity(), qint64(0));
    // The text "0" means not printed, although it is not empty.
    QVERIFY(!plain.printed);
    QVERIFY(!plain.hasLoss);
    // Eleven keys are written even though only two fields were sent, so fields that were absent
    // are written out as well.
    QCOMPARE(plain.toJson().keys().size(), 11);
}

TESS_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
