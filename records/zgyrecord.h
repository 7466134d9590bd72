#pragma once

// One piece-work registration as the service sends it, and the amount rule
// every registration table shows. The service sends its numbers as JSON
// strings; a value of another JSON type reads as empty text, except
// "settled" (boolean) and "income" (number).

#include "jsonvalue.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Measures of a registration, compared as whole texts.
extern const QString kMeasureByTime; // "计时方式"
extern const QString kMeasureByPiece; // "计件方式"
extern const QString kMeasurePerBed; // "按床收费"
extern const QString kMeasureMonthly; // "月薪人员"
// Bundle, size and colour of a registration for a whole cutting.
extern const QString kWholeCutting; // "全部"

struct ZgyRecord
{
    QString _id;
    QString mainid;
    QString orderid;
    QString style;
    QString batch;
    QString maincutid;
    QString bundle;
    QString size;
    QString colour;
    QString zgyname;
    QString gyname;
    QString measure;
    QString bundletype;
    QString price;
    QString num;
    QString loss;
    QString duration;
    QString wage;
    QString sumup;
    qint64 income = 0; // cents
    QString work;
    QString workid;
    QString date;
    QString desc;
    bool settled = false;
    QString status;
    QString logo;
    QString pushname;
    QString pushid;
    QString oldprice;
    QString oldnum;
    QString oldwage;
    QString oldduration;
    QString updatename;
    QString updatedate;
    QString updatereason;

    static ZgyRecord fromJson(const QJsonObject &obj);
    QJsonObject toJson() const;

    bool isWholeCutting() const { return bundle == kWholeCutting; }
    // The settled reading of the detail view: "status" is "1", "true" or "已结算".
    bool statusSettled() const;
    // "已结算" / "未结算" from "settled".
    QString settledText() const;
};

// A number held in text: decimal point, blanks around allowed; anything else
// 0. For counts only: an amount is read by moneyrule.h.
double zgyNumber(const QString &text);

enum class ZgyAmountFallback {
    IncomeFirst, // the worker's registration details: "income" unless 0, then "sumup"
    StoredTotal, // the older wage page and the all-staff export: "sumup"
};

// The amount of one registration in whole cents, by the service's own
// function (Money::registrationCents): wage x duration by the hour, price x
// num by the piece, 0 for a salaried worker, otherwise the stored total;
// IncomeFirst takes "income" (a JSON number, to the cent) before the stored
// total whenever it is not 0, below 0 too. A term that is no number counts
// 0; an amount that does not fit is 0, as the service's totals count it.
qint64 computeZgyAmount(const QJsonObject &record, ZgyAmountFallback fallback);
// The same rule on texts already read from the record (a long export reads
// them for its columns anyway); the record is read only for the fallback.
struct ZgyAmountTexts
{
    QString measure;
    QString wage;
    QString duration;
    QString price;
    QString num;
};
qint64 computeZgyAmount(const QJsonObject &record, const ZgyAmountTexts &texts, ZgyAmountFallback fallback);

// The amount cell of every registration table: the amount by the rule above
// (stored total only) with two decimals; a stored total that is no number
// (any measure but the three computed ones) stays as the service sent it.
QString zgyAmountCellText(const QJsonObject &record);
