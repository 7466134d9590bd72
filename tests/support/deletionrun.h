#pragma once

// A run of registration deletions as each window's tests script and read it:
// the replies a case picks one per row, and what the run said (the lost
// answers' box as "unknown", any other box as "title/text"; the toasts).

#include "common/uiseam.h"
#include "net/service.h"
#include "testserver.h"

#include <QStringList>

namespace DeletionRun {

struct Replies
{
    TestServer::Reply ok = TestServer::Reply::json(TestServer::ok());
    TestServer::Reply settled = TestServer::Reply::json(TestServer::refused(QStringLiteral("该登记已结算，不能删除")));
    TestServer::Reply locked
        = TestServer::Reply::json(TestServer::refused(QStringLiteral("该订单已锁定，不能删除登记")));
    TestServer::Reply lost = TestServer::Reply::dropped();
    // The service busy: the one 5xx that proves a deletion was not done.
    TestServer::Reply failed = TestServer::Reply::error(503);
};

inline QStringList boxesSaid()
{
    QStringList said;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("information")))
        said << (b.text == Service::unknownOutcomeText() ? QStringLiteral("unknown")
                                                         : b.title + QLatin1Char('/') + b.text);
    return said;
}

inline QStringList toastsShown()
{
    QStringList shown;
    for (const UiSeam::BoxRecord &b : UiSeam::boxesOfKind(QStringLiteral("toast")))
        shown << b.text;
    return shown;
}

// What toastsShown() reads after `count` requests failed.
inline QStringList failureToasts(int count)
{
    QStringList toasts;
    for (int i = 0; i < count; ++i)
        toasts << QStringLiteral("网络错误");
    return toasts;
}

} // namespace DeletionRun
