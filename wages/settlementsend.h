#pragma once

// Settling from a wage window (/admin/settlerecords): the "提示" box that
// stops an empty choice, the "确认结算" question, then the request, sent as a
// write (busy until its final outcome) and said in boxes of the window's own
// texts.

#include "records/settlerequest.h"

#include <QString>

#include <functional>

class QJsonObject;
class QProcessIndicator;
class QWidget;

// A request of the given variant made out by the logged-in user: the
// factory, the operator's name and id filled in.
SettleRequest userSettleRequest(SettleRequest::Variant variant);

struct SettlementSend
{
    QWidget *window = nullptr;
    QProcessIndicator *indicator = nullptr;
    QWidget *control = nullptr; // the button that started it, held busy too
    QString logName = QStringLiteral("Settle");
    QString settledText; // the "成功" box once the service settled
    QString refusedTitle = QStringLiteral("错误");
    // The refusal's text; Service::refusalText when not set.
    std::function<QString(const QJsonObject &reply)> refusalText;
    QString failedText; // the "错误" box when the request failed
    bool failedWithError = false; // the failed text followed by ": " and the error
    std::function<void()> settled; // after the "成功" box
    std::function<void()> unknown; // after the box of an unknown outcome
};

// Asks as the request says (the empty-choice box, the question) and, once
// the user confirmed, sends it. False when nothing was sent.
bool confirmAndSendSettlement(const SettleRequest &request, const SettlementSend &how);
