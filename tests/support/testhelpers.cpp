#include "testhelpers.h"

#include "common/uiseam.h"
#include "net/httpclient.h"

namespace TestHelpers {

QPushButton *buttonByText(QWidget *w, const QString &text)
{
    if (!w)
        return nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool nothingInFlight()
{
    return AeaQt::HttpClient::instance()->requestsInFlight() == 0;
}

QStringList boxTexts()
{
    QStringList out;
    for (const UiSeam::BoxRecord &b : UiSeam::boxes())
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

} // namespace TestHelpers
