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
    // Such a figure written as its decimal, from 2^22 to 2^23 (4,194,304 to
    // 8,388,608), where its double lies nearest the half cent's: 9.3
    // billionths, 10 units in the last place.
    WrittenBesideHalfCent,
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
        case Kind::WrittenBesideHalfCent: {
            const qint64 exact
                = (4194304 + below(4194304)) * 100000000 + below(100) * 1000000 + (below(2) ? 499999 : 500001);
            const QString text
                = QStringLiteral("%1.%2").arg(exact / 100000000).arg(exact % 100000000, 8, 10, QLatin1Char('0'));
            return { text.toDouble(), exact };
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
        QTest::newRow("eight decimals beside a half cent, 2^22 to 2^23")
            << int(Kind::WrittenBesideHalfCent) << 20000 << quint64(93) << qint64(8380000);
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
            // As a stored figure: its millionths, or refused for decimals past them.
            const qint64 micros = Money::micros(QJsonValue(f.value));
            if (micros != (f.exact % 100 == 0 ? f.exact / 100 : -1) && ++wrongCount <= 10)
                wrong << QStringLiteral("%1 (exactly %2.%3) taken as %4 millionths")
                             .arg(QString::number(f.value, 'g', 17), QString::number(f.exact / 100000000),
                                 QString::number(f.exact % 100000000).rightJustified(8, QLatin1Char('0')))
                             .arg(micros);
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

    // The rule's corners, each read by one half of it only or by neither:
    // long totals more than six billionths below a half cent, beyond 8
    // units (the tolerance reads them as it), and figures near a million
    // set nearer the tolerance's edge, on either side of it; sums of
    // products near ten million yuan 5 to 8 units below one, beyond nine
    // billionths (the units do); figures of eight decimals a
    // hundred-millionth beside one below 2^23, beyond both (kept). Each
    // reads, with either sign, as the decimal given: to the cent, and as a
    // stored figure. The totals and sums were found by drawing many as
    // LongTotal and SumOfProducts do, one amount setting the half cent, and
    // keeping the farthest.
    void corners_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("reads");
        // 3,000 amounts, added largest first unless said.
        QTest::newRow("long total 6.98e-9 below") << 968723.544999993 << "968723.545";
        QTest::newRow("long total 6.64e-9 below") << 997356.6449999934 << "997356.645";
        QTest::newRow("long total 6.52e-9 below") << 998111.7549999935 << "998111.755";
        QTest::newRow("long total 6.52e-9 below, as drawn") << 899020.3049999935 << "899020.305";
        QTest::newRow("long total 6.29e-9 below") << 984479.8949999937 << "984479.895";
        // Nearer the tolerance than any total drawn: still that half cent.
        // Past it, a figure keeps its decimals and rounds to the cent below.
        QTest::newRow("near a million, 7.5e-9 below") << 987654.3249999925 << "987654.325";
        QTest::newRow("near a million, 8.9e-9 below") << 993218.7449999911 << "993218.745";
        QTest::newRow("near a million, 9.2e-9 below, kept") << 996421.1349999908 << "996421.1349999908";
        QTest::newRow("50 products 5 units below") << 9835612.754999992 << "9835612.755";
        QTest::newRow("87 products 6 units below") << 9166647.984999988 << "9166647.985";
        QTest::newRow("81 products 7 units below") << 9838838.864999987 << "9838838.865";
        QTest::newRow("171 products 8 units below") << 9409599.264999986 << "9409599.265";
        QTest::newRow("eight decimals 10 units below") << 6143703.43499999 << "6143703.43499999";
        QTest::newRow("eight decimals 10 units above") << 7297712.77500001 << "7297712.77500001";
        QTest::newRow("eight decimals 11 units below") << 8388607.99499999 << "8388607.99499999";
        // From 2^23 8 units pass a hundred-millionth: the last digit is lost.
        QTest::newRow("eight decimals from 2^23, 6 units below") << 8388608.00499999 << "8388608.005";
    }
    void corners()
    {
        QFETCH(double, value);
        QFETCH(QString, reads);
        const QStringList parts = reads.split(QLatin1Char('.'));
        const QString decimals = parts.value(1).leftJustified(3, QLatin1Char('0'));
        const qint64 cents = parts.at(0).toLongLong() * 100 + decimals.left(2).toLongLong() + (decimals.at(2) >= '5');
        const qint64 micros = decimals.size() > 6
            ? -1
            : parts.at(0).toLongLong() * 1000000 + decimals.leftJustified(6, QLatin1Char('0')).toLongLong();
        bool ok = false;
        QCOMPARE(Money::cents(QJsonValue(value), &ok), cents);
        QVERIFY(ok);
        QCOMPARE(Money::cents(QJsonValue(-value), &ok), -cents);
        QVERIFY(ok);
        QCOMPARE(Money::micros(QJsonValue(value)), micros);
    }

    // Both divisions to the cent round half up, an even cent's half too
    // (half-even would keep 12.5 cents at 12).
    void divisionsRoundHalfUp_data()
    {
        QTest::addColumn<qint64>("a"); // millionths
        QTest::addColumn<qint64>("b"); // millionths, or -2: a stored total alone
        QTest::addColumn<qint64>("cents");
        const qint64 total = -2;
        QTest::newRow("total 0.125") << qint64(125000) << total << qint64(13);
        QTest::newRow("total 0.135") << qint64(135000) << total << qint64(14);
        QTest::newRow("total 0.124999") << qint64(124999) << total << qint64(12);
        QTest::newRow("total 0.005") << qint64(5000) << total << qint64(1);
        QTest::newRow("total, largest stored") << Money::kStored.maxMicros << total << qint64(1000000000000);
        QTest::newRow("total below 0") << qint64(-1) << total << qint64(-1);
        QTest::newRow("0.125 x 1") << qint64(125000) << qint64(1000000) << qint64(13);
        QTest::newRow("0.25 x 0.5") << qint64(250000) << qint64(500000) << qint64(13);
        QTest::newRow("2.45 x 0.5") << qint64(2450000) << qint64(500000) << qint64(123);
        QTest::newRow("0.249999 x 0.5") << qint64(249999) << qint64(500000) << qint64(12);
        QTest::newRow("0.012345 x 1000") << qint64(12345) << qint64(1000000000) << qint64(1235);
        QTest::newRow("largest price x largest typed figure")
            << Money::kPrice.maxMicros << Money::kTyped.maxMicros << qint64(99998999999990);
        QTest::newRow("does not fit") << Money::kStored.maxMicros << Money::kStored.maxMicros << qint64(-1);
        QTest::newRow("a term below 0") << qint64(-1) << qint64(1000000) << qint64(-1);
    }
    void divisionsRoundHalfUp()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, cents);
        QCOMPARE(b == -2 ? Money::centsOfMicros(a) : Money::productCents(a, b), cents);
    }
};

TESS_TEST_MAIN(tst_MoneyRule)
#include "tst_moneyrule.moc"
