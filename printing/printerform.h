#pragma once

// The bundle-label printing window of one order. It fetches the bundles to
// print itself (all of them, the unprinted ones, a range of bundle numbers or
// chosen records), shows them one label per page in a maximised print preview
// where the label style, the QR-code switch and a remark are chosen, prints
// from there and, once the user confirms that the labels came out, reports
// the printed bundles to the service.
//
// Openers create it with new and never exec() it; it deletes itself when it
// closes:
//
//     auto *form = new printerform(mainid, parentOrNull);
//     form->setPrintFilter("range", {}, 5, 20); // only the cutting form
//     form->requestCuttingForPrint();

#include "common/stepguidewidget.h"
#include "net/service.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QPainter;
class QPrintPreviewWidget;
class QPrinter;
class QProcessIndicator;
class QPushButton;
class QToolButton;
struct cuttingBundle;
struct LabelRunTotals;

// A remark as typed: at most 8 characters, and at most 4 when it is made of
// CJK ideographs only (they are twice as wide on the label).
QString cutLabelRemark(const QString &text);
// The remark presets as the user saved them: trimmed, blanks and repeats
// (exact comparison) dropped, the first of repeats kept.
QStringList cleanRemarkPresets(const QStringList &items);
// The presets offered when the user has none.
QStringList defaultRemarkPresets();

class printerform : public QDialog
{
    Q_OBJECT

public:
    printerform(QString mainid, QWidget *parent = nullptr);
    ~printerform() override;

    // Which bundles to fetch: "all" (the default), "unprinted", "range"
    // (bundle numbers bundleStart to bundleEnd) or "selected" (the record ids).
    void setPrintFilter(QString filterType, QStringList selectedIds, int bundleStart, int bundleEnd);
    // Shows the small window and fetches; the reply opens the preview.
    void requestCuttingForPrint();

    // For tests and the guide.
    QPrinter *labelPrinter() const { return printer; }
    QPrintPreviewDialog *preview() const { return previewDialog; }
    QPrintPreviewWidget *previewWidget() const;
    QList<QVariantMap> records() const { return labelRecords; }
    QString currentPrintType() const { return printType; }
    bool isQrCodeHidden() const { return hideQrCode; }
    QString mark() const { return currentMark; }
    QString orderId() const { return mainid; }
    // Record ids of the labels printed so far from this preview, in list order.
    QStringList printedIds() const;

    // The address of the printer tutorial: the setting PRINT/TUTORIAL_URL,
    // else the service's help page.
    static QString tutorialUrl();

    // The steps of the first-use tour over the preview, for the guide overlay;
    // empty until the preview and its controls exist.
    using GuideStep = StepGuideWidget::Step;
    QList<GuideStep> stepGuideSteps() const;

public slots:
    void printPreviewSlot(QPrinter *printerPixmap);
    void printDocument(QPrinter *printer);
    void onSuccess(QByteArray result);

signals:
    // The service accepted the report of printed bundles.
    void printStatusUpdated(int count);
    // The report's answer was lost: the service may have marked them, so
    // the window showing the bundles reads them again.
    void printStatusUnknown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showPreview();
    void adaptToolBar();
    void refreshPreview();
    void onStyleChanged(int index);
    void onHideQrChanged(int state);
    void onMarkEdited(const QString &text);
    void onConfirmMark();
    void onEditMarkList();
    void showMarkPresets(const QStringList &list);
    void showStepGuide();
    void askPrintStatus();
    void updatePrintStatus(const QStringList &ids);
    void applyPageLayout(QPrinter *target) const;
    void finish();
    QWidget *visibleWindow() const;
    void drawLabel(QPainter *painter, const cuttingBundle &bundle, const LabelRunTotals &totals, int pageWidth,
        int *missingQr) const;

    QList<QVariantMap> labelRecords;
    QString mainid;
    QProcessIndicator *busyIndicator = nullptr;
    QString currentMark;
    bool hideQrCode = false;
    QPointer<QPrintPreviewDialog> previewDialog;
    QPrinter *printer = nullptr;
    QString printType;
    QString filterType = QStringLiteral("all");
    QStringList selectedIds;
    int bundleStart = 0;
    int bundleEnd = 0;
    QComboBox *styleCombo = nullptr;
    QComboBox *markCombo = nullptr;
    QCheckBox *hideQrBox = nullptr;
    QPushButton *confirmMarkButton = nullptr;
    QPushButton *markListButton = nullptr;
    QToolButton *printToolButton = nullptr;
    StepGuideWidget *stepGuide = nullptr;

    // Indexes into labelRecords of every label a print run put on paper.
    QSet<int> printedRows;
    bool reportPending = false;
    bool closing = false;
    // The labels without a code the open preview has said (0: none yet).
    int missingQrSaid = 0;
};
