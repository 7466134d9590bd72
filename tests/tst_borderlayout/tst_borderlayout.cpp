/*
 * Checks how a border layout divides a rectangle among its regions, with child widgets whose size
 * hints the test fixes so that each expected coordinate can be worked out by hand. The geometry
 * tests pass a chosen rectangle straight to setGeometry() and compare what the children received;
 * the first repeats the check through a shown window. The last test covers access to items by
 * index, with a plain spacer beside a widget.
 */
#include "common/borderlayout.h"
#include "testenv.h"

#include <QSpacerItem>
#include <QWidget>

namespace {

// A widget whose size hint the test chooses.
class HintWidget : public QWidget
{
public:
    HintWidget(const QSize &hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    // Half the hint, so the layout's minimum and preferred totals differ: (50, 30) becomes (25,
    // 15).
    QSize minimumSizeHint() const override { return m_hint / 2; }

private:
    QSize m_hint;
};

} // namespace

class tst_BorderLayout : public QObject
{
    Q_OBJECT

private slots:
    void westAndCentreFillTheWindow();
    void allFiveRegions_data();
    void allFiveRegions();
    void takeAtOutOfRange();
};

void tst_BorderLayout::westAndCentreFillTheWindow()
{
    QWidget host;
    auto *layout = new BorderLayout(&host, -1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *west = new HintWidget(QSize(100, 500), &host);
    auto *centre = new HintWidget(QSize(300, 300), &host);
    layout->addWidget(west, BorderLayout::West);
    layout->addWidget(centre, BorderLayout::Center);

    // West keeps its hinted width of 100 and is stretched from 500 to the full 810 in height; the
    // centre gets the rest, 1440 - 100 = 1340.
    layout->setGeometry(QRect(0, 0, 1440, 810));
    QCOMPARE(west->geometry(), QRect(0, 0, 100, 810));
    QCOMPARE(centre->geometry(), QRect(100, 0, 1340, 810));

    // Through a real window as well: the same split after a resize.
    host.resize(1440, 810);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(centre->geometry(), QRect(100, 0, 1340, 810));
    QCOMPARE(west->geometry(), QRect(0, 0, 100, 810));
}

void tst_BorderLayout::allFiveRegions_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("at the window's corner") << QPoint(0, 0);
    // A layout with contents margins is given a rectangle that does not start
    // at (0, 0): every region must move with it.
    QTest::newRow("inside margins") << QPoint(20, 10);
}

void tst_BorderLayout::allFiveRegions()
{
    QFETCH(QPoint, origin);
    const int s = 5;
    QWidget host;
    auto *layout = new BorderLayout(&host, s);
    QCOMPARE(layout->spacing(), s);
    auto *north = new HintWidget(QSize(50, 30), &host);
    auto *south = new HintWidget(QSize(50, 20), &host);
    auto *west = new HintWidget(QSize(100, 40), &host);
    auto *east = new HintWidget(QSize(60, 40), &host);
    auto *centre = new HintWidget(QSize(200, 100), &host);
    // Insertion order mixes the regions on purpose.
    layout->addWidget(centre, BorderLayout::Center);
    layout->addWidget(east, BorderLayout::East);
    layout->addWidget(south, BorderLayout::South);
    layout->addWidget(west, BorderLayout::West);
    layout->addWidget(north, BorderLayout::North);

    // Heights of north, south and centre; widths of west, east and centre.
    QCOMPARE(layout->sizeHint(), QSize(100 + 60 + 200, 30 + 20 + 100));
    // Halves of the hints above. Neither total includes the spacing of 5, nor the widths of north
    // and south.
    QCOMPARE(layout->minimumSize(), QSize(50 + 30 + 100, 15 + 10 + 50));
    QCOMPARE(layout->expandingDirections(), Qt::Horizontal | Qt::Vertical);
    QVERIFY(!layout->hasHeightForWidth());

    const int x = origin.x();
    const int y = origin.y();
    layout->setGeometry(QRect(x, y, 800, 600));
    QCOMPARE(north->geometry(), QRect(x, y, 800, 30));
    QCOMPARE(south->geometry(), QRect(x, y + 580, 800, 20));
    // Between them: 600 - (30 + 5) - (20 + 5) = 540.
    QCOMPARE(west->geometry(), QRect(x, y + 35, 100, 540));
    QCOMPARE(east->geometry(), QRect(x + 740, y + 35, 60, 540));
    // The side regions and their gaps come off the width: 800 - (100 + 5) - (60 + 5) = 630.
    QCOMPARE(centre->geometry(), QRect(x + 105, y + 35, 630, 540));
}

void tst_BorderLayout::takeAtOutOfRange()
{
    QWidget host;
    auto *layout = new BorderLayout(&host);
    auto *west = new HintWidget(QSize(10, 10), &host);
    layout->addWidget(west, BorderLayout::West);
    auto *spacer = new QSpacerItem(5, 5);
    layout->addItem(spacer); // plain items go west
    QCOMPARE(layout->count(), 2);

    // 2 equals the count, so it is the first index past the end. A refused take must leave the
    // items alone.
    for (int index : { 2, 3, -1 }) {
        QVERIFY(layout->takeAt(index) == nullptr);
        QVERIFY(layout->itemAt(index) == nullptr);
        QCOMPARE(layout->count(), 2);
    }
    QCOMPARE(layout->itemAt(0)->widget(), west);

    layout->setGeometry(QRect(0, 0, 100, 50));
    // The second west item stands to the right of the first, one spacing away. It keeps its width
    // of 5 and gets the full height of 50.
    QCOMPARE(spacer->geometry(), QRect(10 + layout->spacing(), 0, 5, 50));

    QLayoutItem *taken = layout->takeAt(1);
    QCOMPARE(taken, static_cast<QLayoutItem *>(spacer));
    QCOMPARE(layout->count(), 1);
    // takeAt() hands the item over to the caller, so the layout will not delete it any more.
    delete taken;
}

TESS_TEST_MAIN(tst_BorderLayout)
#include "tst_borderlayout.moc"
