/*
 * Turns one cutting bundle into a list of drawing operations for a sticker label, then paints that
 * list. A style name selects a table entry, which gives the paper size and a layout value;
 * layoutLabel picks a tall, landscape or code-less arrangement for it and fills in the texts from
 * the bundle and the LabelContext. Positions are plain pixel numbers held in spec structs, so
 * layout needs no painter, and the resulting LabelOp list can be inspected or logged before
 * paintLabel draws it in order. Fonts are prepared on the first labelFont call.
 */
#include "labellayout.h"

#include "labelqr.h"
#include "printlog.h"

#include "common/userstore.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <cmath>

namespace {

// One selectable style: its name, its paper size in millimetres and the layout drawn on it. The
// name is both the text handed out by labelStyleNames and the lookup key, so changing it makes the
// old name fall back to the first entry.
struct StyleEntry
{
    const char *name;
    double widthMm;
    double heightMm;
    LabelLayout layout;
};

// The first entry is the default style and the fallback for unknown names, so the order matters.
// With the code hidden, chooseLabelLayout looks for 经典, 常用 or 总数 inside the name itself, so a new
// name should contain one of them.
const StyleEntry kStyles[] = {
    { "40x90经典常用样式", 40, 90, LabelLayout::Classic40x90 },
    { "40x90显示总数样式", 40, 90, LabelLayout::Total40x90 },
    { "40x80经典常用样式", 40, 80, LabelLayout::Classic40x80 },
    { "40x80显示总数样式", 40, 80, LabelLayout::Total40x80 },
    { "40x70胶贴无孔经典", 40, 70, LabelLayout::Classic40x70 },
    { "40x70胶贴无孔总数", 40, 70, LabelLayout::Total40x70 },
    { "40x60胶贴无孔经典", 40, 60, LabelLayout::Classic40x60 },
    { "40x60胶贴无孔总数", 40, 60, LabelLayout::Total40x60 },
    { "60x40胶贴无孔经典", 60, 40, LabelLayout::Classic60x40 },
    { "60x40胶贴无孔总数", 60, 40, LabelLayout::Total60x40 },
    { "50x30胶贴无孔经典", 50, 30, LabelLayout::Classic50x30 },
    { "50x30胶贴无孔总数", 50, 30, LabelLayout::Total50x30 },
    { "30x50胶贴无孔经典", 30, 50, LabelLayout::Classic30x50 },
    { "30x50胶贴无孔总数", 30, 50, LabelLayout::Total30x50 },
};

// Exact, case-sensitive match. An unknown or empty name gives the first entry, so callers always
// get a usable size and layout. The reference points into the static table and stays valid.
const StyleEntry &styleEntry(const QString &name)
{
    for (const StyleEntry &e : kStyles) {
        if (name == QString::fromUtf8(e.name))
            return e;
    }
    return kStyles[0];
}

// What a line shows after its caption.
enum class Field { Bundle, BundleOverTotal, Size, SizeColour, Num, NumOverTotal, Colour, TotalNum, Sequence };

// One body line: what it shows and the top of its rectangle in pixels.
struct Line
{
    Field field;
    int y;
};

// Tall labels (40 and 30 mm wide) and the QR-less labels.
struct TallSpec
{
    // Both spec structs are filled by position from braced lists. Most members are ints, so
    // inserting or reordering one can shift the values without a compile error; change the lists
    // at the same time.
    int a, b; // title length limits of the short form
    int shortPt, shortX, shortY;
    int longPt, longY;
    Qt::Alignment longAlign;
    int titleH;
    int bodyPt, lineX, lineH;
    QVector<Line> lines;
    int bedY;
    int qrSize, qrTop; // qrSize 0: no code
    int seqPt, seqGap;
    int bottomPt, bottomY, bottomH;
};

// 60x40 and 50x30: the code beside the text block.
struct LandscapeSpec
{
    int pt; // title, lines and bed line
    QRect title;
    int lineX, lineW, lineH;
    QVector<Line> lines;
    QRect bed;
    int qrSize;
    QPoint qrPos;
    int seqPt;
    QRect seq;
    int bottomPt;
    QRect bottom;
    Qt::Alignment bottomAlign;
    // Decides the place of the bottom line in the op list, and with it the painting order: what is
    // appended later is drawn over what came before.
    bool bottomBeforeCode;
};

// The body lines rely on the top alignment: on the 40x90 label they are 21 pixels apart but 28
// high, so their rectangles overlap, and only the top edge sets where the text sits.
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
const Qt::Alignment kCentred = Qt::AlignCenter;
const Qt::Alignment kCentredH = Qt::AlignHCenter | Qt::AlignTop;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;

// Fields in order: title limits a, b; short title pt, x, y; long title pt,
// y, alignment; title height; body pt, line x, line height; lines; bed y;
// code size, top; sequence pt, gap; bottom pt, y, height.
TallSpec tallSpec(LabelLayout layout)
{
    using F = Field;
    switch (layout) {
    case LabelLayout::Classic40x90:
    case LabelLayout::Total40x90: {
        // The total variant differs only in its lines: bundle 3 of 12 reads "3/12", size and
        // colour share a line, and the line this frees shows the run's total quantity.
        const bool total = layout == LabelLayout::Total40x90;
        return { 4, 7, 14, 12, 24, 12, 16, kCentred, 28, 14, 12, 28,
            total ? QVector<Line> { { F::BundleOverTotal, 44 }, { F::SizeColour, 65 }, { F::Num, 86 },
                { F::TotalNum, 107 } }
                  : QVector<Line> { { F::Bundle, 44 }, { F::Size, 65 }, { F::Num, 86 }, { F::Colour, 107 } },
            128, 100, 150, 12, 15, 15, 248, 28 };
    }
    case LabelLayout::Classic40x80:
    case LabelLayout::Total40x80:
    case LabelLayout::Classic40x70:
    case LabelLayout::Total40x70: {
        // The 80 and 70 mm labels share one set of positions, so an edit here moves both.
        const bool total = layout == LabelLayout::Total40x80 || layout == LabelLayout::Total40x70;
        return { 4, 7, 14, 12, 24, 12, 24, kCentredH, 28, 14, 12, 28,
            total ? QVector<Line> { { F::BundleOverTotal, 41 }, { F::SizeColour, 57 }, { F::NumOverTotal, 73 } }
                  : QVector<Line> { { F::Bundle, 41 }, { F::SizeColour, 57 }, { F::Num, 73 } },
            89, 100, 110, 12, 15, 15, 205, 28 };
    }
    case LabelLayout::Classic40x60:
    case LabelLayout::Total40x60: {
        const bool total = layout == LabelLayout::Total40x60;
        return { 4, 7, 14, 12, 16, 12, 16, kCentredH, 28, 14, 12, 28,
            total ? QVector<Line> { { F::BundleOverTotal, 33 }, { F::SizeColour, 49 }, { F::NumOverTotal, 65 } }
                  : QVector<Line> { { F::Bundle, 33 }, { F::SizeColour, 49 }, { F::Num, 65 } },
            81, 100, 100, 12, 15, 15, 195, 28 };
    }
    case LabelLayout::Classic30x50:
        return { 3, 5, 11, 6, 6, 9, 6, kCentredH, 24, 11, 6, 24,
            { { F::Bundle, 21 }, { F::Size, 32 }, { F::Num, 46 }, { F::Colour, 59 } }, 72, 80, 87, 10, 13, 11, 164,
            24 };
    case LabelLayout::Total30x50:
        return { 3, 5, 11, 6, 6, 9, 6, kCentredH, 24, 11, 6, 24,
            { { F::BundleOverTotal, 21 }, { F::SizeColour, 35 }, { F::NumOverTotal, 49 } }, 64, 80, 87, 10, 13, 11, 164,
            24 };
    default:
        break;
    }
    // Reached only for layouts that layoutLabel sends elsewhere. The empty spec has no lines and
    // no code, so a new tall layout needs its own case above.
    return {};
}

// Without a code every style is drawn like the 40x90 label; a set sequence
// gets its own line and moves the lines below it down by 20.
TallSpec noQrSpec(bool total, bool withSequence)
{
    using F = Field;
    // With a sequence the tops become 44, 65, 85, 106 and 127, and the bed line moves from 128 to
    // 148, still above the bottom line at 180.
    const int d = withSequence ? 20 : 0;
    QVector<Line> lines { { total ? F::BundleOverTotal : F::Bundle, 44 } };
    if (withSequence)
        lines.append({ F::Sequence, 65 });
    lines.append({ total ? F::SizeColour : F::Size, 65 + d });
    lines.append({ F::Num, 86 + d });
    lines.append({ total ? F::TotalNum : F::Colour, 107 + d });
    // A code size of 0 makes layoutTall skip both the code and the rotated sequence beside it,
    // which is why the sequence has to be a body line here. The other code and sequence values are
    // then unused.
    return { 4, 7, 14, 12, 24, 12, 16, kCentred, 28, 14, 12, 28, lines, 128 + d, 0, 0, 0, 0, 15, 180, 28 };
}

// Fields in order: font pt; title rect; line x, width, height; lines; bed
// rect; code size, position; sequence pt, rect; bottom pt, rect, alignment;
// bottom line before the code.
LandscapeSpec landscapeSpec(LabelLayout layout)
{
    using F = Field;
    switch (layout) {
    case LabelLayout::Classic60x40:
    case LabelLayout::Total60x40: {
        const bool total = layout == LabelLayout::Total60x40;
        // The sequence rectangle ends at x 216, the same as the code (120 + 96), so right-aligned
        // text lines up with the code's edge. The bottom rectangle starts at y 121 while the code
        // reaches 124, so the two overlap slightly and the bottom text is drawn last.
        return { 14, QRect(8, 9, 234, 28), 8, 104, 28,
            total ? QVector<Line> { { F::BundleOverTotal, 32 }, { F::SizeColour, 55 }, { F::Num, 78 },
                { F::TotalNum, 101 } }
                  : QVector<Line> { { F::Bundle, 32 }, { F::Size, 55 }, { F::Num, 78 }, { F::Colour, 101 } },
            QRect(8, 125, 234, 28), 96, QPoint(120, 29), 12, QRect(120, 9, 96, 28), 15, QRect(118, 121, 104, 28),
            kCentred, false };
    }
    case LabelLayout::Classic50x30:
        return { 9, QRect(5, 5, 85, 16), 5, 85, 16,
            { { F::Bundle, 18 }, { F::Size, 31 }, { F::Num, 44 }, { F::Colour, 57 } }, QRect(5, 70, 85, 16), 80,
            QPoint(100, 23), 8, QRect(100, 7, 80, 16), 8, QRect(5, 84, 85, 16), kLeft, true };
    case LabelLayout::Total50x30:
        return { 9, QRect(5, 5, 85, 16), 5, 85, 16,
            { { F::BundleOverTotal, 20 }, { F::SizeColour, 35 }, { F::NumOverTotal, 50 } }, QRect(5, 65, 85, 16), 80,
            QPoint(100, 23), 8, QRect(100, 7, 80, 16), 8, QRect(5, 81, 85, 16), kLeft, true };
    default:
        break;
    }
    return {};
}

// Must list exactly the layouts that have a case in landscapeSpec; one missing here would go to
// tallSpec and get an empty spec.
bool isLandscape(LabelLayout layout)
{
    switch (layout) {
    case LabelLayout::Classic60x40:
    case LabelLayout::Total60x40:
    case LabelLayout::Classic50x30:
    case LabelLayout::Total50x30:
        return true;
    default:
        return false;
    }
}

// The colour is passed in separately because layoutLabel has already replaced an empty one with a
// placeholder; reading b.colour here would bypass that. The totals come from the context, not from
// the bundle.
QString lineText(Field field, const LabelContext &c, const cuttingBundle &b, const QString &colour)
{
    const QString slash = QStringLiteral("/");
    switch (field) {
    case Field::Bundle:
        return QStringLiteral("扎号 %1").arg(b.bundle);
    case Field::BundleOverTotal:
        return QStringLiteral("扎号 %1").arg(b.bundle + slash + QString::number(c.totalBundle));
    case Field::Size:
        return QStringLiteral("尺码 %1").arg(b.size);
    case Field::SizeColour:
        return QStringLiteral("尺码 %1").arg(b.size + slash + colour);
    case Field::Num:
        return QStringLiteral("数量 %1").arg(b.num);
    case Field::NumOverTotal:
        return QStringLiteral("数量 %1").arg(b.num + slash + QString::number(c.totalNum));
    case Field::Colour:
        return QStringLiteral("颜色 %1").arg(colour);
    case Field::TotalNum:
        return QStringLiteral("总裁 %1").arg(QString::number(c.totalNum));
    case Field::Sequence:
        return QStringLiteral("套序 %1").arg(b.sequence);
    }
    return QString();
}

LabelOp textOp(const QRect &rect, int pointSize, Qt::Alignment alignment, const QString &text)
{
    LabelOp op;
    op.kind = LabelOp::Text;
    op.rect = rect;
    op.pointSize = pointSize;
    op.alignment = alignment;
    op.text = text;
    return op;
}

// The op's text is the code's content, built from the order id and bundle number, and is not
// printed as text. The pixmap is made only when the op is painted.
LabelOp qrOp(const QRect &square, const cuttingBundle &b)
{
    LabelOp op;
    op.kind = LabelOp::QrCode;
    op.rect = square;
    op.text = labelQrText(b.orderid, b.bundle);
    return op;
}

// The caption "款式" goes with short styles, and with styles of up to b
// characters that have letters but no CJK ideograph; anything longer is
// printed alone, smaller.
LabelOp titleOp(const TallSpec &s, int w, const QString &style)
{
    // Length is counted in UTF-16 units. With limits 4 and 7, "AB12345" keeps the caption, while
    // "1234567" has no letters, classifies as 0 and is printed alone; so is a five-character
    // Chinese style.
    const int n = style.size();
    if (n <= s.a || (n <= s.b && classifyTextScript(style) == 1))
        return textOp(QRect(s.shortX, s.shortY, w, s.titleH), s.shortPt, kLeft, QStringLiteral("款式 %1").arg(style));
    return textOp(QRect(0, s.longY, w, s.titleH), s.longPt, s.longAlign, style);
}

// Bed line of the tall and QR-less labels; the long forms are centred from
// x 0.
LabelOp bedLineA(const QRect &rect, int pointSize, const QString &batch, const QString &mark)
{
    // The caption shrinks as the remark grows. For batch 5, no remark gives "床次 5", one or two
    // characters are added after a space, and longer ones give "5床 " plus the remark. Without a
    // batch, up to three characters fit behind the caption 备注, and longer remarks stand alone.
    const int r = mark.size();
    const QRect fromZero(0, rect.y(), rect.width(), rect.height());
    if (!batch.isEmpty()) {
        if (r == 0)
            return textOp(rect, pointSize, kLeft, QStringLiteral("床次 %1").arg(batch));
        if (r <= 2)
            return textOp(rect, pointSize, kLeft, QStringLiteral("床次 %1").arg(batch) + QLatin1Char(' ') + mark);
        return textOp(fromZero, pointSize, kCentredH, batch + QStringLiteral("床 ") + mark);
    }
    if (r == 0)
        return textOp(rect, pointSize, kLeft, QStringLiteral("床次 %1").arg(QString()));
    if (r <= 3)
        return textOp(rect, pointSize, kLeft, QStringLiteral("备注 %1").arg(mark));
    return textOp(fromZero, pointSize, kCentredH, mark);
}

// Bed line of the landscape labels: bed number and remark side by side.
LabelOp bedLineB(const QRect &rect, int pointSize, const QString &batch, const QString &mark)
{
    const int r = mark.size();
    if (r == 0)
        return textOp(rect, pointSize, kLeft, QStringLiteral("床次 %1").arg(batch));
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the batch text is
    // not taken for a marker.
    if (r <= 2)
        return textOp(rect, pointSize, kLeft, QStringLiteral("床次 %1|%2").arg(batch, mark));
    return textOp(rect, pointSize, kLeft, QStringLiteral("%1床|%2").arg(batch, mark));
}

// Widths come from the context's pageWidth, so centred texts and the code follow the real page,
// while the vertical positions are fixed by the spec.
QList<LabelOp> layoutTall(const TallSpec &s, const LabelContext &c, const cuttingBundle &b, const QString &colour)
{
    const int w = c.pageWidth;
    QList<LabelOp> ops;
    ops.append(titleOp(s, w, b.style));
    for (const Line &line : s.lines)
        ops.append(textOp(QRect(s.lineX, line.y, w, s.lineH), s.bodyPt, kLeft, lineText(line.field, c, b, colour)));
    ops.append(bedLineA(QRect(s.lineX, s.bedY, w, s.lineH), s.bodyPt, b.batch, c.currentMark));
    if (s.qrSize > 0) {
        ops.append(qrOp(QRect((w - s.qrSize) / 2, s.qrTop, s.qrSize, s.qrSize), b));
        if (!b.sequence.isEmpty()) {
            LabelOp seq;
            seq.kind = LabelOp::RotatedText;
            // The origin is the code's bottom right corner plus the gap, since the text is turned
            // to run upwards from there. With a page width of 150, a code of 100 at top 150 and a
            // gap of 15, the code spans x 25 to 125 and the origin is (140, 250).
            seq.origin = QPoint((w + s.qrSize) / 2 + s.seqGap, s.qrTop + s.qrSize);
            seq.pointSize = s.seqPt;
            seq.text = b.sequence;
            ops.append(seq);
        }
    }
    ops.append(textOp(QRect(0, s.bottomY, w, s.bottomH), s.bottomPt, kCentred, c.bottomText));
    return ops;
}

// Every rectangle here comes from the spec in fixed pixels; unlike in layoutTall, pageWidth has no
// effect. The title always keeps its caption, however long the style is.
QList<LabelOp> layoutLandscape(
    const LandscapeSpec &s, const LabelContext &c, const cuttingBundle &b, const QString &colour)
{
    QList<LabelOp> ops;
    ops.append(textOp(s.title, s.pt, kLeft, QStringLiteral("款式 %1").arg(b.style)));
    for (const Line &line : s.lines)
        ops.append(textOp(QRect(s.lineX, line.y, s.lineW, s.lineH), s.pt, kLeft, lineText(line.field, c, b, colour)));
    ops.append(bedLineB(s.bed, s.pt, b.batch, c.currentMark));
    const LabelOp bottom = textOp(s.bottom, s.bottomPt, s.bottomAlign, c.bottomText);
    if (s.bottomBeforeCode)
        ops.append(bottom);
    ops.append(qrOp(QRect(s.qrPos, QSize(s.qrSize, s.qrSize)), b));
    if (!b.sequence.isEmpty())
        ops.append(textOp(s.seq, s.seqPt, kRight, b.sequence));
    if (!s.bottomBeforeCode)
        ops.append(bottom);
    return ops;
}

// Kana and the compatibility ideographs from U+F900 are outside these ranges, so
// classifyTextScript counts them as other letters.
bool isCjkIdeograph(uint ucs4)
{
    return (ucs4 >= 0x4E00 && ucs4 <= 0x9FA5) || (ucs4 >= 0x3400 && ucs4 <= 0x4DBF)
        || (ucs4 >= 0x20000 && ucs4 <= 0x2A6DF) || (ucs4 >= 0x2A700 && ucs4 <= 0x2EBEF);
}

// The families labels ask for are Windows fonts; here they are drawn with
// the CJK font the machine has, chosen once.
void installLabelFonts()
{
    static bool done = false;
    if (done)
        return;
    // Set before the search, so a machine without a Chinese font is searched and warned about
    // once, not for every label text.
    done = true;
    const QFontDatabase db;
    const QStringList families = db.families(QFontDatabase::SimplifiedChinese);
    QString cjk;
    for (const QString &wanted : { QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC") }) {
        if (families.contains(wanted)) {
            cjk = wanted;
            break;
        }
    }
    // Neither preferred font is installed, so any family that supports simplified Chinese will do.
    if (cjk.isEmpty() && !families.isEmpty())
        cjk = families.first();
    if (cjk.isEmpty()) {
        qCWarning(lcPrint) << "no font with Chinese glyphs found for labels";
        return;
    }
    for (const QString &family : { QStringLiteral("SimSun"), QStringLiteral("SimHei") }) {
        // A substitution is added only where the requested family is missing, so an installed
        // SimSun or SimHei is still used.
        if (!db.families().contains(family))
            QFont::insertSubstitution(family, cjk);
    }
}

} // namespace

QStringList labelStyleNames()
{
    QStringList names;
    for (const StyleEntry &e : kStyles)
        names.append(QString::fromUtf8(e.name));
    return names;
}

QString defaultLabelStyle()
{
    return QString::fromUtf8(kStyles[0].name);
}

// The result is always one of labelStyleNames(), so a stored name that no longer exists turns into
// the default.
QString resolveLabelStyle(const QString &name)
{
    return QString::fromUtf8(styleEntry(name).name);
}

QSizeF labelPageSizeMm(const QString &style)
{
    const StyleEntry &e = styleEntry(style);
    return QSizeF(e.widthMm, e.heightMm);
}

QSize labelPageSizePixels(const QString &style, int dpi)
{
    const QSizeF mm = labelPageSizeMm(style);
    // Millimetres become inches through 25.4, and each side is rounded on its own: 40x90 mm at 203
    // dpi gives 320 x 719 pixels.
    return QSize(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4));
}

// Returns 0 for no letters, 1 for only non-CJK letters, 2 for only CJK ideographs and 3 for a mix.
// Digits and punctuation are ignored, so "A-12" gives 1.
int classifyTextScript(const QString &text)
{
    bool cjk = false;
    bool other = false;
    // Whole code points are needed because the ideographs above U+FFFF take two QChars, and
    // neither half would match a range.
    const QVector<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        if (!QChar::isLetter(cp))
            continue;
        if (isCjkIdeograph(cp))
            cjk = true;
        else
            other = true;
        if (cjk && other)
            return 3;
    }
    if (other)
        return 1;
    return cjk ? 2 : 0;
}

QString labelBottomText(const UserStore &user)
{
    // With the flag set, an empty printname is used as it is and leaves the bottom line blank.
    return user.isshowprintname ? user.printname : QStringLiteral("Tessaloom");
}

// Counts list entries, so a bundle that appears twice in the run is counted twice in both totals.
// An empty run has a bundle count of 0.
LabelRunTotals labelRunTotals(const QList<cuttingBundle> &run)
{
    LabelRunTotals t;
    t.totalBundle = run.size();
    for (const cuttingBundle &b : run)
        t.totalNum += b.quantity();
    return t;
}

LabelLayout chooseLabelLayout(const QString &printType, bool hideQrCode)
{
    // Here the name is searched for keywords rather than looked up, so names outside the table
    // work too. The classic keywords are tested first and win if both kinds occur; a name with
    // none of them is also classic.
    if (hideQrCode) {
        if (printType.contains(QStringLiteral("经典")) || printType.contains(QStringLiteral("常用")))
            return LabelLayout::NoQrClassic;
        if (printType.contains(QStringLiteral("总数")))
            return LabelLayout::NoQrTotal;
        return LabelLayout::NoQrClassic;
    }
    return styleEntry(printType).layout;
}

QList<LabelOp> layoutLabel(const LabelContext &context, const cuttingBundle &bundle)
{
    const QString colour = bundle.colour.isEmpty() ? QStringLiteral("标色") : bundle.colour;
    const LabelLayout layout = chooseLabelLayout(context.printType, context.hideQrCode);
    // Tested before the orientation, so a 60x40 or 50x30 style with its code hidden is also laid
    // out by layoutTall.
    if (layout == LabelLayout::NoQrClassic || layout == LabelLayout::NoQrTotal)
        return layoutTall(
            noQrSpec(layout == LabelLayout::NoQrTotal, !bundle.sequence.isEmpty()), context, bundle, colour);
    if (isLandscape(layout))
        return layoutLandscape(landscapeSpec(layout), context, bundle, colour);
    return layoutTall(tallSpec(layout), context, bundle, colour);
}

QFont labelFont(int pointSize)
{
    installLabelFonts();
    QFont font(QStringLiteral("SimSun"));
    font.setWeight(QFont::Bold);
    font.setPointSize(pointSize);
    return font;
}

// Returns how many codes could not be made. Such a code is left out and the rest of the label is
// still drawn, so the caller has to check the result to notice it.
int paintLabel(QPainter *painter, const QList<LabelOp> &ops)
{
    int missingCodes = 0;
    for (const LabelOp &op : ops) {
        switch (op.kind) {
        case LabelOp::Text:
            painter->setFont(labelFont(op.pointSize));
            painter->drawText(op.rect, static_cast<int>(op.alignment) | Qt::TextSingleLine, op.text);
            break;
        case LabelOp::QrCode: {
            const QPixmap code = labelQrPixmap(op.text, op.rect.width());
            if (code.isNull()) {
                ++missingCodes;
                break;
            }
            painter->drawPixmap(op.rect, code, code.rect());
            break;
        }
        case LabelOp::RotatedText:
            // The save and restore pair keeps the shift and rotation from affecting the ops that
            // follow. After the turn, drawing at (0, 0) starts the baseline at op.origin and the
            // text reads from bottom to top.
            painter->save();
            painter->setFont(labelFont(op.pointSize));
            painter->translate(op.origin);
            painter->rotate(-90);
            painter->drawText(QPoint(0, 0), op.text);
            painter->restore();
            break;
        }
    }
    return missingCodes;
}

QDebug operator<<(QDebug debug, const LabelOp &op)
{
    QDebugStateSaver saver(debug);
    // Indexed by op.kind, so the names must stay in the order of the enum's values, and a new kind
    // needs an entry here.
    static const char *const kinds[] = { "Text", "QrCode", "RotatedText" };
    debug.nospace() << kinds[op.kind] << '(' << op.rect << ", " << op.origin << ", " << op.pointSize << "pt, "
                    << op.alignment << ", " << op.text << ')';
    return debug;
}
