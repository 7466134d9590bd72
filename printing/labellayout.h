#pragma once

// What is drawn on one bundle label. The layout is a pure function from the
// label's context (style, QR switch, remark, page width, bottom line, run
// totals) and the bundle to a list of drawing operations; paintLabel draws
// them. Coordinates are device pixels of the label page at 96 dpi, origin at
// the top-left corner.

#include "records/cuttingbundle.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QDebug;
class QFont;
class QPainter;
class UserStore;

// The fourteen label styles, in the order the style combo lists them.
QStringList labelStyleNames();
// The style of a first start, and of a saved name that is none of the
// fourteen.
QString defaultLabelStyle();
// The name itself when it is one of the fourteen (exact match), otherwise
// the default style.
QString resolveLabelStyle(const QString &name);
// Page of the (resolved) style in millimetres, width x height.
QSizeF labelPageSizeMm(const QString &style);
// The same page in device pixels at the given resolution, rounded.
QSize labelPageSizePixels(const QString &style, int dpi = 96);

// 0 no letters, 1 letters but no CJK ideograph, 2 CJK ideographs only, 3
// both. Digits, blanks, punctuation and symbols are not letters; CJK means
// U+4E00..U+9FA5, U+3400..U+4DBF, U+20000..U+2A6DF and U+2A700..U+2EBEF.
int classifyTextScript(const QString &text);

// "Tessaloom", or the factory's print name when the login says to show it
// (an empty print name leaves the line empty).
QString labelBottomText(const UserStore &user);

// The totals a total-style label shows: the number of labels in the print
// run (not the highest bundle number) and the sum of their quantities.
struct LabelRunTotals
{
    int totalBundle = 0;
    qint64 totalNum = 0;
};
LabelRunTotals labelRunTotals(const QList<cuttingBundle> &run);

struct LabelContext
{
    QString printType; // the chosen style name
    bool hideQrCode = false;
    QString currentMark; // remark printed on every label (菲票备注)
    int pageWidth = 0; // W: the page width in device pixels
    QString bottomText; // labelBottomText
    int totalBundle = 0;
    qint64 totalNum = 0;
};

// The sixteen drawings: fourteen with a QR code, two without.
enum class LabelLayout {
    Classic40x90,
    Total40x90,
    Classic40x80,
    Total40x80,
    Classic40x70,
    Total40x70,
    Classic40x60,
    Total40x60,
    Classic60x40,
    Total60x40,
    Classic50x30,
    Total50x30,
    Classic30x50,
    Total30x50,
    NoQrClassic,
    NoQrTotal,
};

// Hidden code: a name with "经典" or "常用" is the QR-less classic layout, a
// name with "总数" the QR-less total one, anything else classic. Shown code:
// the layout of the resolved style.
LabelLayout chooseLabelLayout(const QString &printType, bool hideQrCode);

struct LabelOp
{
    enum Kind {
        Text, // text in rect, one line, cut off at the rect's edges
        QrCode, // the code of text, filling the square rect
        RotatedText, // text whose baseline starts at origin and runs upwards
    };
    Kind kind = Text;
    QRect rect;
    QPoint origin;
    int pointSize = 0;
    Qt::Alignment alignment;
    QString text; // for QrCode: the QR text

    bool operator==(const LabelOp &o) const
    {
        return kind == o.kind && rect == o.rect && origin == o.origin && pointSize == o.pointSize
            && alignment == o.alignment && text == o.text;
    }
    bool operator!=(const LabelOp &o) const { return !(*this == o); }
};
QDebug operator<<(QDebug debug, const LabelOp &op);

// One label, in drawing order. An empty colour is printed as "标色".
QList<LabelOp> layoutLabel(const LabelContext &context, const cuttingBundle &bundle);

// The label font: SimSun, bold, at the given size. SimSun and SimHei are
// mapped to the installed CJK font so labels look the same on every machine.
QFont labelFont(int pointSize);

// Draws the operations; returns how many QR codes could not be made (text
// too long for the code), which are left out while the rest of the label is
// drawn.
int paintLabel(QPainter *painter, const QList<LabelOp> &ops);
