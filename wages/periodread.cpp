#include "periodread.h"

#include "common/messageboxstyle.h"
#include "net/service.h"

#include <QPointer>
#include <QWidget>

namespace {

// A registration as the service sends it takes about 750 bytes, about 1,620
// with a worker's name and a process name of 150 characters each (37 keys,
// Chinese text at 3 bytes a character). The budget leaves room for another
// long name or two (who entered or corrected it).
constexpr qint64 kRegistrationBytes = 2560;
// The envelope around the list.
constexpr qint64 kEnvelopeBytes = 64 * 1024;

} // namespace

qint64 periodReplyCap()
{
    return kPeriodRegistrationLimit * kRegistrationBytes + kEnvelopeBytes;
}

QString periodTooLargeText()
{
    return QStringLiteral("这段时间内的登记太多，无法一次显示，请选择较少的天数后再查看。");
}

void readWholePeriod(Service::Call &call, const QString &title)
{
    call.maxReplyBytes = periodReplyCap();
    const QPointer<QWidget> window = call.window;
    call.onTooLarge = [window, title] {
        if (window)
            MessageBoxStyle::information(window, title, periodTooLargeText());
    };
}
