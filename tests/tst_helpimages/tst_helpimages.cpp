// The pictures of the help page of "分包模式添加裁床" are this program's own
// dialogs in the states the page describes. This test draws them: with
// TESS_WRITE_HELP_IMAGES=1 it writes them into resources/assets/images (run
// it after a change to those dialogs and commit the PNGs); always, it checks
// that every picture the page names is compiled in, shows something and fits
// the width of the help window.

#include "base/settings.h"
#include "common/guidedialog.h"
#include "common/quantitygrid.h"
#include "common/resourcesinit.h"
#include "cutting/jggcutadddialog.h"
#include "cutting/jggcutpreviewdialog.h"
#include "testenv.h"
#include "testhelpers.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Example
{
    QStringList sizes;
    QStringList colours;
    QList<QStringList> rows; // quantities per colour, one per size
    QString batch;
    QString div;
    QString divSub;
};

// The grid example: every cell one bundle, an empty cell none.
Example gridExample()
{
    return { { "S", "M", "L" }, { "黑", "白" }, { { "12", "15", "" }, { "8", "20", "18" } }, QStringLiteral("1"),
        QString(), QString() };
}

// The division example of the page: 100, 230 and 160 pieces, bundles of 50,
// a remainder above 20 a bundle of its own.
Example divisionExample()
{
    return { { "S", "M", "L" }, { "黑" }, { { "100", "230", "160" } }, QStringLiteral("2"), QStringLiteral("50"),
        QStringLiteral("20") };
}

std::unique_ptr<jggCutAddDialog> addDialog(const Example &e)
{
    auto dialog
        = std::make_unique<jggCutAddDialog>(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    dialog->showNormal();
    dialog->resize(1100, 640);
    // The opening sequence empties the sample grid ("下次打开清空" is set);
    // the example goes in after it, or a slow run would draw an empty grid.
    QTableWidget *table = dialog->ui->tableWidget;
    if (!QTest::qWaitFor([table] { return table->rowCount() == 1 && table->columnCount() == 1; }, 30000))
        return {};
    QuantityGrid *grid = dialog->grid();
    grid->reset(e.sizes, e.colours);
    for (int r = 0; r < e.rows.size(); ++r)
        for (int c = 0; c < e.rows.at(r).size(); ++c)
            grid->setCellText(r, c, e.rows.at(r).at(c));
    grid->calculateTotals();
    dialog->ui->lineEdit_batch->setText(e.batch);
    dialog->ui->lineEdit_div->setText(e.div);
    dialog->ui->lineEdit_divSub->setText(e.divSub);
    QCoreApplication::processEvents();
    return dialog;
}

// The preview dialog filled from the example as "生成预览" fills it.
std::unique_ptr<jggCutPreviewDialog> previewOf(const Example &e)
{
    auto preview
        = std::make_unique<jggCutPreviewDialog>(QStringLiteral("m-1"), QStringLiteral("卫衣"), QStringLiteral("NO-1"));
    QStringList contents;
    for (int c = 0; c < e.sizes.size(); ++c)
        for (int r = 0; r < e.colours.size(); ++r)
            contents << e.rows.at(r).value(c);
    if (!preview->startPreview(e.colours, e.sizes, contents, e.batch, e.div, e.divSub, false))
        return {};
    // Wide enough for its six columns side by side, as on the screen the
    // dialog opens on; the picture is made smaller afterwards.
    preview->resize(900, 500);
    preview->show();
    QCoreApplication::processEvents();
    return preview;
}

QImage grabbed(QWidget *w)
{
    QCoreApplication::processEvents();
    return w->grab().toImage();
}

// A whole dialog, made narrow enough for the help window.
QImage grabbedSmaller(QWidget *w)
{
    return grabbed(w).scaledToWidth(720, Qt::SmoothTransformation);
}

// A quantity grid as far as it has cells, without the empty area beside
// and below them.
QImage grabbedGrid(QTableWidget *t)
{
    QCoreApplication::processEvents();
    int width = t->verticalHeader()->width() + 2 * t->frameWidth();
    for (int c = 0; c < t->columnCount(); ++c)
        width += t->columnWidth(c);
    int height = t->horizontalHeader()->height() + 2 * t->frameWidth();
    for (int r = 0; r < t->rowCount(); ++r)
        height += t->rowHeight(r);
    return t->grab(QRect(0, 0, qMin(width, t->width()), qMin(height, t->height()))).toImage();
}

// The rendering of each picture, by its file name.
QImage render(const QString &name)
{
    if (name == QLatin1String("JGG.png")) {
        auto d = addDialog(gridExample());
        return d ? grabbedGrid(d->ui->tableWidget) : QImage();
    }
    if (name == QLatin1String("JGGPre.png")) {
        auto p = previewOf(gridExample());
        return p ? grabbedSmaller(p.get()) : QImage();
    }
    if (name == QLatin1String("FBSet.png")) {
        auto d = addDialog(divisionExample());
        return d ? grabbed(d->ui->groupBox_division) : QImage();
    }
    if (name == QLatin1String("FB.png")) {
        auto d = addDialog(divisionExample());
        return d ? grabbedGrid(d->ui->tableWidget) : QImage();
    }
    if (name == QLatin1String("FBPre.png")) {
        auto p = previewOf(divisionExample());
        return p ? grabbedSmaller(p.get()) : QImage();
    }
    return QImage();
}

bool blank(const QImage &image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

class TestHelpImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        tessInitResources();
        // The opening help page, sample box and tour stay closed.
        SetInidate(QStringLiteral("jggCutAddDialog/showGuide"), "false");
        SetInidate(QStringLiteral("jggCutAddDialog/stepGuide"), "false");
        SetInidate(QStringLiteral("CUT/ISCLEARCHECKED"), "1");
        // Drawn and measured with the look users see.
        look = std::make_unique<TestHelpers::ProgramLook>();
        QVERIFY(look->loaded());

        // The width a picture has on the help page without scrolling sideways.
        GuideDialog guide(jggCutAddDialog::helpPage(), QStringLiteral("jggCutAddDialog/showGuide"));
        guide.show();
        QCoreApplication::processEvents();
        auto *text = guide.findChild<QTextEdit *>(QStringLiteral("guideText"));
        QVERIFY(text);
        pageWidth = text->viewport()->width() - 2 * int(text->document()->documentMargin());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        const QRegularExpression img(QStringLiteral("<img src=\":/assets/images/([^\"]+)\""));
        auto it = img.globalMatch(jggCutAddDialog::helpPage());
        QStringList names;
        while (it.hasNext())
            names << it.next().captured(1);
        QCOMPARE(names, (QStringList { "JGG.png", "JGGPre.png", "FBSet.png", "FB.png", "FBPre.png" }));
        for (const QString &n : names)
            QTest::newRow(qPrintable(n)) << n;
    }

    void pictures()
    {
        QFETCH(QString, name);
        const QImage drawn = render(name);
        QVERIFY2(!blank(drawn), "the dialog drew nothing");
        if (qEnvironmentVariableIntValue("TESS_WRITE_HELP_IMAGES") == 1)
            QVERIFY(drawn.save(QStringLiteral(TESS_IMAGES_DIR "/") + name, "PNG"));

        // What the help page shows: compiled in, a picture, narrow enough
        // for the help window.
        const QImage shown(QStringLiteral(":/assets/images/") + name);
        QVERIFY2(!shown.isNull(), qPrintable(name + QStringLiteral(" is not among the resources")));
        QVERIFY(!blank(shown));
        QVERIFY2(shown.width() <= pageWidth, qPrintable(QStringLiteral("%1 > %2").arg(shown.width()).arg(pageWidth)));
    }

    void cleanupTestCase() { look.reset(); }

private:
    std::unique_ptr<TestHelpers::ProgramLook> look;
    int pageWidth = 0;
};

TESS_TEST_MAIN(TestHelpImages)
#include "tst_helpimages.moc"
