// The interface font: the style sheet's first installed family, named alone,
// draws with the very font the whole list chose.

#include "startup.h"
#include "testenv.h"

#include "common/resourcesinit.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

// The checks search for this exact text, quotes and spacing included, so reformatting the family
// list in the shipped sheet fails the first check below.
const QString kListed = QStringLiteral("\"Microsoft YaHei\", \"WenQuanYi Micro Hei\", \"Noto Sans CJK SC\", sans-serif");

QString shippedStyleSheet()
{
    // A ":/" path opens only once its resources are registered, so this comes first. A failed open
    // gives an empty sheet, which the caller's search for kListed then reports.
    tessInitResources();
    QFile file(QStringLiteral(":/styles/styles/default.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a styled label and line edit draw with under this sheet.
QStringList drawnFamilies(const QString &sheet)
{
    qApp->setStyleSheet(sheet);
    QWidget window;
    auto *label = new QLabel(QStringLiteral("登录 Tessaloom 123"), &window);
    auto *edit = new QLineEdit(QStringLiteral("13800000001"), &window);
    window.ensurePolished();
    // The window is never shown, so polishing is forced here; until then the fonts need not
    // reflect the sheet.
    label->ensurePolished();
    edit->ensurePolished();
    // QFontInfo gives the family that was matched, not the one asked for, so two different
    // requests compare equal when they draw alike.
    const QStringList families { QFontInfo(label->font()).family(), QFontInfo(edit->font()).family() };
    qApp->setStyleSheet(QString());
    return families;
}

} // namespace

class tst_InterfaceFont : public QObject
{
    Q_OBJECT

private slots:
    void firstInstalledFamilyIsNamedAlone();
    void sheetWithoutTheListIsLeftAsItIs();
};

void tst_InterfaceFont::firstInstalledFamilyIsNamedAlone()
{
    const QString shipped = shippedStyleSheet();
    QVERIFY2(shipped.contains(kListed), "the \"*\" rule names its families as the start-up expects");
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("WenQuanYi Micro Hei")), "fonts-wqy-microhei");

    // The whole list, as before.
    QFont listFont(QStringLiteral("Microsoft YaHei"));
    listFont.setFamilies({ QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") });
    QApplication::setFont(listFont);
    // Taken before applyInterfaceFont(), which replaces the application font that line edits and
    // labels start from.
    const QStringList before = drawnFamilies(shipped);

    const QString sheet = applyInterfaceFont(shipped);
    const QString expected = QFontDatabase().families().contains(QStringLiteral("Microsoft YaHei"))
        ? QStringLiteral("Microsoft YaHei")
        : QStringLiteral("WenQuanYi Micro Hei");
    QVERIFY(!sheet.contains(kListed));
    QVERIFY(sheet.contains(QStringLiteral("font-family: \"%1\";").arg(expected)));
    QCOMPARE(QApplication::font().family(), expected);
    // An empty list shows that the family stands alone, with no fallbacks kept from listFont.
    QCOMPARE(QApplication::font().families(), QStringList());
    const QStringList after = drawnFamilies(sheet);
    QCOMPARE(after, before);
    QCOMPARE(after.first(), expected);
}

void tst_InterfaceFont::sheetWithoutTheListIsLeftAsItIs()
{
    const QString sheet = QStringLiteral("* { font-family: \"Noto Sans CJK SC\", sans-serif; }");
    QCOMPARE(applyInterfaceFont(sheet), sheet);
    // Run in order, the first test leaves no family list behind, so the entry found here was set
    // by this call. value(1) gives an empty string, not an assertion, when the list is shorter.
    QCOMPARE(QApplication::font().families().value(1), QStringLiteral("WenQuanYi Micro Hei"));
}

TESS_TEST_MAIN(tst_InterfaceFont)
#include "tst_interfacefont.moc"
