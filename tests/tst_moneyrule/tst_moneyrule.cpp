// The money rule against exact decimals: figures a service works out in
// floating point, each read by Money::cents as a reply carries it and
// compared with its exact decimal, kept in integers, rounded half up to the
// cent. The figures are drawn from a fixed seed, the same on every run.

#include "testenv.h"

#include "records/moneyrule.h"

#include <QJsonValue>
#include <QtTest>

#include <random>

namespace {

enum class Kind {
    // A month of registrations added one by one: 300 to 3,000 amounts of a
    // four-decimal price times a whole quantity of 1 to 50, totals up to a
    // million yuan.
    LongTotal,
    // A price of up to six decimals (up to 200 yuan) times hours of two
    // decimals (up to 200).
    Product,
    // 2 to 50 such products added one by one, up to a million yuan.
    SumOfProducts,
    // A product of eight decimals a hundred-millionth beside a half cent, the
    // nearest a figure of the fields comes to one without being it.
    BesideHalfCent,
};

// x^-1 modulo 10^6, x prime to 10.
qint64 inverseModMillion(qint64 x)
{
    qint64 r0 = 1000000, r1 = x, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const qint64 q = r0 / r1;
        qint64 t = r0 - q * r1;
        r0 = r1;
        r1 = t;
        t = t0 - q * t1;
        t0 = t1;
        t1 = t;
    }
    return ((t0 % 1000000) + 1000000) % 1000000;
}

// A figure as the service sends it and its exact decimal in units of
// 10^-8 yuan.
struct Figure
{
    double value;
    qint64 exact;
};

class Draw
{
public:
    explicit Draw(quint64 seed)
        : m_engine(seed)
    {
    }
    // 0 to n - 1; the engine's output is the same everywhere, a standard
    // distribution's is not.
    qint64 below(qint64 n) { return qint64(m_engine() % quint64(n)); }

    Figure product()
    {
        // Fewer decimals now and then, so that half cents occur.
        static const qint64 steps[] = { 10000, 1000, 100, 10, 1 };
        const qint64 step = steps[below(5)];
        const qint64 priceMicros = (1 + below(200000000 / step)) * step;
        const qint64 hundredths = 1 + below(20000);
        return { (double(priceMicros) / 1e6) * (double(hundredths) / 100), priceMicros * hundredths };
    }

    Figure figure(Kind kind)
    {
        switch (kind) {
        case Kind::LongTotal: {
            for (;;) {
                const qint64 terms = 300 + below(2701);
                const qint64 aim = 1 + below(1000000); // yuan
                const qint64 maxPrice = qMax<qint64>(1, aim * 10000 * 2 / (terms * 25)); // 10^-4 yuan
                double sum = 0;
                qint64 exact = 0;
                for (qint64 i = 0; i < terms; ++i) {
                    const qint64 price = 1 + below(maxPrice);
                    const qint64 quantity = 1 + below(50);
                    sum += (double(price) / 10000) * double(quantity);
                    exact += price * quantity;
                }
                if (exact <= 10000000000) // a million yuan
                    return { sum, exact * 10000 };
            }
        }
        case Kind::Product:
            return product();
        case Kind::BesideHalfCent: {
            qint64 hundredths = 1 + below(20000);
            while (hundredths % 2 == 0 || hundredths % 5 == 0)
                hundredths = 1 + below(20000);
            // The product in 10^-8 yuan ends in 499999 or 500001 of a cent's
            // 1000000: a hundred-millionth below or above a half cent.
            const qint64 ending = below(2) ? 499999 : 500001;
            const qint64 priceMicros = ending * inverseModMillion(hundredths) % 1000000 + 1000000 * below(200);
            return { (double(priceMicros) / 1e6) * (double(hundredths) / 100), priceMicros * hundredths };
        }
        case Kind::SumOfProducts:
            for (;;) {
                const qint64 terms = 2 + below(49);
                double sum = 0;
                qint64 exact = 0;
                for (qint64 i = 0; i < terms; ++i) {
                    const Figure f = product();
                    sum += f.value;
                    exact += f.exact;
                }
                if (exact <= 100000000000000)
                    return { sum, exact };
            }
        }
        return { 0, 0 };
    }

private:
    std::mt19937_64 m_engine;
};

} // namespace

class tst_MoneyRule : public QObject
{
    Q_OBJECT

private slots:
    // No figure of a kind shows a wrong cent, as a credit or as a debit.
    void floatingFiguresToTheCent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<qint64>("reach"); // yuan the largest figure passes
        QTest::newRow("long totals") << int(Kind::LongTotal) << 20000 << quint64(89) << qint64(990000);
        QTest::newRow("products of price and hours") << int(Kind::Product) << 200000 << quint64(90) << qint64(38000);
        QTest::newRow("sums of products") << int(Kind::SumOfProducts) << 40000 << quint64(91) << qint64(700000);
        QTest::newRow("eight decimals beside a half cent")
            << int(Kind::BesideHalfCent) << 20000 << quint64(92) << qint64(38000);
    }
    void floatingFiguresToTheCent()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(quint64, seed);
        QFETCH(qint64, reach);
        Draw draw(seed);
        QStringList wrong;
        int wrongCount = 0;
        qint64 largest = 0;
        for (int i = 0; i < count; ++i) {
            const Figure f = draw.figure(Kind(kind));
            largest = qMax(largest, f.exact);
            const qint64 expected = (f.exact + 500000) / 1000000;
            for (const int sign : { 1, -1 }) {
                bool ok = false;
                const qint64 cents = Money::cents(QJsonValue(sign * f.value), &ok);
                if (ok && cents == sign * expected)
                    continue;
                if (++wrongCount <= 10)
                    wrong << QStringLiteral("%1 (exactly %2%3.%4) read as %5")
                                 .arg(QString::number(sign * f.value, 'g', 17), sign < 0 ? "-" : "",
                                     QString::number(f.exact / 100000000),
                                     QString::number(f.exact % 100000000).rightJustified(8, QLatin1Char('0')),
                                     ok ? Money::centsText(cents) : QStringLiteral("no amount"));
            }
        }
        // The figures reach the magnitudes the rule is bound to.
        QVERIFY2(largest > reach * 100000000, qPrintable(QString::number(largest)));
        QVERIFY2(wrongCount == 0,
            qPrintable(QStringLiteral("%1 wrong cents of %2 figures: %3")
                           .arg(wrongCount)
                           .arg(2 * count)
                           .arg(wrong.join(QStringLiteral("; ")))));
    }
};

TESS_TEST_MAIN(tst_MoneyRule)
#include "tst_moneyrule.moc"
