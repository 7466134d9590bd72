#include "printerform.h"

#include "labellayout.h"
#include "printlog.h"

#include "base/settings.h"
#include "common/getlistdialog.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/stepguidewidget.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "net/userlists.h"
#include "records/cuttingbundle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr int kMaxMarkLength = 8;
constexpr int kMaxCjkMarkLength = 4;

// The stock preview's tool bar, left to right: fit width, fit page, |, zoom
// factor, zoom out, zoom in, |, portrait, landscape, |, first, previous, page
// number, next, last, |, single, facing, overview, |, page setup, print. A
// label page has one size and orientation and no zoom worth setting.
const int kHiddenToolActions[] = { 3, 4, 5, 6, 7, 8, 20 };
constexpr int kStockToolActions = 22;

QWidget *spacer(int width, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedWidth(width);
    return w;
}

// The preview draws through its own paint engine; a print run draws to the
// printer's engine (PDF, or the print system's, which is PDF-based too).
bool isPreviewPaint(QPrinter *printer)
{
    QPaintEngine *engine = printer->paintEngine();
    qCDebug(lcPrint) << "paint engine" << (engine ? int(engine->type()) : -1);
    return engine && engine->type() == QPaintEngine::Picture;
}

} // namespace

QString cutLabelRemark(const QString &text)
{
    QString mark = text.left(kMaxMarkLength);
    if (mark.size() > kMaxCjkMarkLength && classifyTextScript(mark) == 2)
        mark = mark.left(kMaxCjkMarkLength);
    return mark;
}

QStringList cleanRemarkPresets(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        const QString t = item.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

QStringList defaultRemarkPresets()
{
    return { QStringLiteral("上衣"), QStringLiteral("裤子"), QStringLiteral("前幅"), QStringLiteral("后幅"),
        QStringLiteral("印花"), QStringLiteral("袖子") };
}

QString printerform::tutorialUrl()
{
    const QString stored = GetInidate(QStringLiteral("PRINT/TUTORIAL_URL")).trimmed();
    if (!stored.isEmpty())
        return stored;
    return serviceBaseUrl + QStringLiteral("/help/labelprinter");
}

printerform::printerform(QString mainid, QWidget *parent)
    : QDialog(parent)
    , mainid(std::move(mainid))
{
    setObjectName(QStringLiteral("printerform"));
    resize(320, 240);
    setWindowTitle(QStringLiteral("打印准备中"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    grid->addLayout(row, 0, 0);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);

    // An empty or unknown style (a file from another version, a hand edit)
    // would print empty pages: the default takes its place and is kept.
    const QString stored = GetInidate(QStringLiteral("PRINT/PRINT_TYPE"));
    qCInfo(lcPrint).noquote() << "filePrintType:" << stored << "**********";
    printType = resolveLabelStyle(stored);
    if (printType != stored)
        SetInidate(QStringLiteral("PRINT/PRINT_TYPE"), printType);
    hideQrCode = GetInidate(QStringLiteral("PRINT/HIDE_QRCODE")).toInt() != 0;

    printer = new QPrinter(QPrinter::ScreenResolution);
    applyPageLayout(printer);
    qCInfo(lcPrint) << "printer resolution" << printer->resolution();

    busyIndicator = new QProcessIndicator(this);
    busyIndicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);
    busyIndicator->m_type = 2;
}

printerform::~printerform()
{
    // The preview is a child and goes first; the printer it drew on after it.
    delete previewDialog.data();
    delete printer;
    // A fetch still on its way gives the main window back when its owner
    // goes (the request convention counts who holds it busy), and its
    // callbacks are dropped.
    busyIndicator->stopAnimation();
}

void printerform::applyPageLayout(QPrinter *target) const
{
    target->setResolution(96);
    target->setPageSize(QPageSize(labelPageSizeMm(printType), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    target->setPageOrientation(QPageLayout::Portrait);
    target->setFullPage(true);
    target->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void printerform::setPrintFilter(QString filterType, QStringList selectedIds, int bundleStart, int bundleEnd)
{
    this->filterType = std::move(filterType);
    this->selectedIds = std::move(selectedIds);
    this->bundleStart = bundleStart;
    this->bundleEnd = bundleEnd;
}

void printerform::requestCuttingForPrint()
{
    show();
    QJsonObject body { { QStringLiteral("mainid"), mainid }, { QStringLiteral("filterType"), filterType } };
    if (filterType == QLatin1String("range")) {
        body.insert(QStringLiteral("bundleStart"), bundleStart);
        body.insert(QStringLiteral("bundleEnd"), bundleEnd);
    } else if (filterType == QLatin1String("selected") && !selectedIds.isEmpty()) {
        body.insert(QStringLiteral("selectedIds"), QJsonArray::fromStringList(selectedIds));
    }

    Service::Call call;
    call.path = QStringLiteral("/admin/getcuttingforprint");
    call.body = body;
    call.window = this;
    call.indicator = busyIndicator;
    call.logName = QStringLiteral("getcuttingforprint");
    call.onBody = [this](const QByteArray &reply) { onSuccess(reply); };
    Service::send(call);
}

void printerform::onSuccess(QByteArray result)
{
    qCInfo(lcPrint) << "result: " << result.left(10);
    QJsonParseError error;
    const QJsonObject reply = QJsonDocument::fromJson(result, &error).object();
    if (error.error != QJsonParseError::NoError)
        qCWarning(lcPrint).noquote() << QStringLiteral("JsonParseError: %1").arg(error.errorString());

    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        QString message = reply.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("服务器返回的数据有误，请稍后再试");
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), message);
        finish();
        return;
    }
    QList<QVariantMap> records;
    for (const QJsonValue &v : reply.value(QStringLiteral("data")).toArray()) {
        if (v.isObject())
            records << v.toObject().toVariantMap();
    }
    qCInfo(lcPrint) << "rootList: " << records.size();
    if (records.isEmpty()) {
        // "仅打印未打印的" when everything is printed lands here: say so
        // rather than vanish.
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("没有符合条件的裁床数据"));
        finish();
        return;
    }
    labelRecords = records;
    printedRows.clear();
    // The preview runs its own event loop: start it once the request's
    // callbacks have returned.
    QTimer::singleShot(0, this, &printerform::showPreview);
}

void printerform::showPreview()
{
    if (previewDialog) {
        previewDialog->accept();
        styleCombo = nullptr;
        markCombo = nullptr;
        hideQrBox = nullptr;
        confirmMarkButton = nullptr;
        markListButton = nullptr;
        printToolButton = nullptr;
        stepGuide = nullptr;
        delete previewDialog.data();
    }
    // One page per label: the print dialog offers them all, not "1 to 1".
    printer->setPrintRange(QPrinter::AllPages);
    printer->setFromTo(1, qMax(1, int(labelRecords.size())));
    previewDialog = new QPrintPreviewDialog(printer, this);
    missingQrSaid = 0;
    previewDialog->setObjectName(QStringLiteral("previewDialog"));
    previewDialog->resize(1248, 702);
    previewDialog->setWindowTitle(QStringLiteral("二维码打印预览"));
    previewDialog->setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    connect(previewDialog, &QPrintPreviewDialog::paintRequested, this, &printerform::printPreviewSlot);
    adaptToolBar();

    hide();
    QTimer::singleShot(100, previewDialog, [this] { showStepGuide(); });
    previewDialog->showMaximized();
    previewDialog->exec();
    askPrintStatus();
    finish();
}

void printerform::adaptToolBar()
{
    QToolBar *toolbar = previewDialog->findChild<QToolBar *>();
    if (!toolbar)
        return;
    const QList<QAction *> actions = toolbar->actions();
    qCInfo(lcPrint) << "toolbar->actions().size(): " << actions.size();
    if (actions.size() == kStockToolActions) {
        for (int i : kHiddenToolActions)
            actions.at(i)->setVisible(false);
    }
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction *action : actions) {
        if (!action->isVisible()
            || !(action->text().contains(QStringLiteral("打印"))
                || action->text().contains(QLatin1String("print"), Qt::CaseInsensitive)))
            continue;
        action->setText(QStringLiteral("开始打印"));
        action->setIconText(QStringLiteral("开始打印"));
        action->setToolTip(QStringLiteral("开始打印当前预览内容"));
        if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action))) {
            button->setObjectName(QStringLiteral("printToolButton"));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            QFont font = button->font();
            font.setWeight(75);
            font.setPointSize(font.pointSize() + 1);
            button->setFont(font);
            button->setStyleSheet(QStringLiteral(
                "QToolButton{color:#fff;background-color:#07c160;border-radius:4px;padding:4px 10px;}"
                "QToolButton:hover{background-color:#06ad56;}QToolButton:pressed{background-color:#059c4d;}"));
            printToolButton = button;
        }
        break;
    }

    styleCombo = new QComboBox(toolbar);
    styleCombo->setObjectName(QStringLiteral("comboBox_printType"));
    styleCombo->addItems(labelStyleNames());
    styleCombo->setCurrentText(printType);
    toolbar->addWidget(styleCombo);
    toolbar->addWidget(spacer(6, toolbar));
    hideQrBox = new QCheckBox(QStringLiteral("隐藏二维码"), toolbar);
    hideQrBox->setObjectName(QStringLiteral("checkBox_hideQrCode"));
    hideQrBox->setChecked(hideQrCode);
    toolbar->addWidget(hideQrBox);
    toolbar->addWidget(spacer(6, toolbar));
    auto *tutorial = new QPushButton(QStringLiteral("打印机教程"), toolbar);
    tutorial->setObjectName(QStringLiteral("SmallBlackButton"));
    tutorial->setToolTip(QStringLiteral("查看打印机安装与使用教程"));
    toolbar->addWidget(tutorial);

    // The remark group asks for some 550 px beside a stock bar that takes
    // the rest of a 1366 px screen: it gets a row of its own under the bar,
    // at the right end, so none of it waits behind the bar's "»".
    QToolBar *markBar = toolbar;
    if (auto *host = qobject_cast<QMainWindow *>(toolbar->parentWidget())) {
        markBar = new QToolBar(host);
        markBar->setObjectName(QStringLiteral("toolBar_mark"));
        markBar->setMovable(toolbar->isMovable());
        markBar->setFloatable(toolbar->isFloatable());
        host->addToolBarBreak(Qt::TopToolBarArea);
        host->addToolBar(Qt::TopToolBarArea, markBar);
    }
    auto *stretch = new QWidget(markBar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    markBar->addWidget(stretch);

    auto *markBox = new QWidget(markBar);
    auto *markRow = new QHBoxLayout(markBox);
    markRow->setContentsMargins(0, 0, 0, 0);
    markCombo = new QComboBox(markBox);
    markCombo->setObjectName(QStringLiteral("comboBox_mark"));
    markCombo->setEditable(true);
    QStringList presets = UserStore::current().markList;
    if (presets.isEmpty()) {
        // Offered, not uploaded: the user's list on the service stays empty
        // until the user edits it.
        presets = defaultRemarkPresets();
        UserStore::current().markList = presets;
    }
    markCombo->addItems(presets);
    markCombo->lineEdit()->setPlaceholderText(QStringLiteral("菲票备注，可输入或从下拉选择，建议不超4个文字或8个字母"));
    markCombo->setToolTip(QStringLiteral("菲票备注，可直接输入或从下拉选择，建议不超4个文字或8个字母"));
    markCombo->lineEdit()->setMaxLength(kMaxMarkLength);
    markCombo->setMinimumWidth(320);
    markCombo->setEditText(currentMark);
    confirmMarkButton = new QPushButton(QStringLiteral("确认备注"), markBox);
    confirmMarkButton->setObjectName(QStringLiteral("SmallButton"));
    markListButton = new QPushButton(QStringLiteral("设置备注列表"), markBox);
    markListButton->setObjectName(QStringLiteral("SmallBlackButton"));
    markListButton->setToolTip(QStringLiteral("管理备注预置列表"));
    markRow->addWidget(markCombo);
    markRow->addWidget(confirmMarkButton);
    markRow->addWidget(markListButton);
    markBar->addWidget(markBox);

    const int height = confirmMarkButton->sizeHint().height();
    for (QComboBox *combo : { styleCombo, markCombo }) {
        combo->setFixedHeight(height);
        combo->setStyleSheet(QStringLiteral("QComboBox{margin-bottom:0;padding:2px 8px;}"));
    }

    connect(styleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &printerform::onStyleChanged);
    connect(hideQrBox, &QCheckBox::stateChanged, this, &printerform::onHideQrChanged);
    connect(markCombo->lineEdit(), &QLineEdit::textEdited, this, &printerform::onMarkEdited);
    // A preset is taken whole. The combo's own text, not the signal's: after
    // a typed remark is cut, the line edit still reports the uncut text.
    connect(markCombo, &QComboBox::currentTextChanged, this, [this] { currentMark = markCombo->currentText(); });
    connect(confirmMarkButton, &QPushButton::clicked, this, &printerform::onConfirmMark);
    connect(markListButton, &QPushButton::clicked, this, &printerform::onEditMarkList);
    connect(tutorial, &QPushButton::clicked, this, [] { UiSeam::openUrl(QUrl(tutorialUrl())); });
}

QPrintPreviewWidget *printerform::previewWidget() const
{
    return previewDialog ? previewDialog->findChild<QPrintPreviewWidget *>() : nullptr;
}

void printerform::refreshPreview()
{
    if (QPrintPreviewWidget *widget = previewWidget())
        widget->updatePreview();
}

void printerform::onStyleChanged(int index)
{
    const QString text = styleCombo->itemText(index);
    qCInfo(lcPrint).noquote() << "选中的菲票样式：" << text;
    printType = text;
    SetInidate(QStringLiteral("PRINT/PRINT_TYPE"), printType);
    refreshPreview();
}

void printerform::onHideQrChanged(int state)
{
    qCInfo(lcPrint).noquote() << (state == Qt::Checked ? "复选框被选中" : "复选框未被选中");
    hideQrCode = state == Qt::Checked;
    SetInidate(QStringLiteral("PRINT/HIDE_QRCODE"), hideQrCode ? "1" : "0");
    refreshPreview();
}

void printerform::onMarkEdited(const QString &text)
{
    qCInfo(lcPrint).noquote() << "输入的备注：" << text;
    currentMark = cutLabelRemark(text);
    if (currentMark != text) {
        qCInfo(lcPrint) << "输入的备注类型：" << classifyTextScript(text);
        markCombo->setEditText(currentMark);
    }
}

void printerform::onConfirmMark()
{
    qCInfo(lcPrint).noquote() << "确认备注：" << markCombo->currentText();
    currentMark = markCombo->currentText();
    refreshPreview();
}

void printerform::onEditMarkList()
{
    QStringList list;
    {
        getListDialog dialog(
            previewDialog, QStringLiteral("正在编辑打印备注预置列表"), QStringLiteral("请输入如\"前幅\"，并点击增加"));
        dialog.setList(UserStore::current().markList);
        if (dialog.exec() != QDialog::Accepted)
            return;
        list = cleanRemarkPresets(dialog.getList());
    }
    UserStore::current().markList = list;
    // After a lost answer the list is the one the service was found to hold.
    UserLists::syncMarkArray(list, previewDialog, [this] { showMarkPresets(UserStore::current().markList); });
    showMarkPresets(list);
}

void printerform::showMarkPresets(const QStringList &list)
{
    if (!markCombo)
        return;
    // The remark being used stays, whether or not it is still a preset.
    const QString shown = markCombo->currentText();
    const QSignalBlocker block(markCombo);
    markCombo->clear();
    markCombo->addItems(list);
    markCombo->setEditText(shown);
}

QList<printerform::GuideStep> printerform::stepGuideSteps() const
{
    if (!previewDialog || !styleCombo || !confirmMarkButton || !printToolButton)
        return {};
    return {
        { QStringLiteral("第一步 · 选择菲票大小"),
            QStringLiteral("根据实际使用的菲票纸张，在下拉框中选择对应的菲票样式和尺寸。"), styleCombo, true },
        { QStringLiteral("第二步 · 备注部位"),
            QStringLiteral("若一捆衣服需拆分成多个部位打印，可在此填写备注；备注列表可通过「设置备注列表」修改。"
                           "每次改好备注后点击「确认备注」，再重复打印，一个部位打印一次。"),
            confirmMarkButton, true },
        { QStringLiteral("第三步 · 开始打印"),
            QStringLiteral(
                "预览确认无误后，点击「开始打印」即可。请事先在电脑中安装好打印机驱动，并确保打印机可正常打印。"),
            printToolButton, true },
    };
}

void printerform::showStepGuide()
{
    if (stepGuide)
        return;
    const QVector<GuideStep> steps = stepGuideSteps().toVector();
    if (steps.isEmpty())
        return;
    stepGuide = StepGuideWidget::showGuide(previewDialog, QStringLiteral("printerform/stepGuide"), steps);
    if (!stepGuide)
        return;
    connect(stepGuide, &QObject::destroyed, this, [this] { stepGuide = nullptr; });
}

void printerform::printPreviewSlot(QPrinter *printerPixmap)
{
    qCDebug(lcPrint) << "paint requested:" << printerPixmap->printerName() << "copies" << printerPixmap->copyCount()
                     << "pages" << printerPixmap->fromPage() << printerPixmap->toPage();
    // Every paint takes the current style's page, so a style change shows
    // on the next paint.
    applyPageLayout(printer);
    if (printerPixmap != printer)
        applyPageLayout(printerPixmap);
    printDocument(printerPixmap);
}

void printerform::drawLabel(
    QPainter *painter, const cuttingBundle &bundle, const LabelRunTotals &totals, int pageWidth, int *missingQr) const
{
    LabelContext context;
    context.printType = printType;
    context.hideQrCode = hideQrCode;
    context.currentMark = currentMark;
    context.pageWidth = pageWidth;
    context.bottomText = labelBottomText(UserStore::current());
    context.totalBundle = totals.totalBundle;
    context.totalNum = totals.totalNum;
    *missingQr += paintLabel(painter, layoutLabel(context, bundle));
}

void printerform::printDocument(QPrinter *target)
{
    const bool preview = isPreviewPaint(target);
    qCInfo(lcPrint) << "start printDocument" << (preview ? "preview" : "print") << "copies" << target->copyCount()
                    << "pages" << target->fromPage() << target->toPage();
    if (labelRecords.isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("暂无裁床数据，请先录入裁床数据"));
        return;
    }
    // The preview always shows every label; a print run takes the page range
    // chosen in the print dialog, page n being the n-th record.
    int first = 0;
    int last = labelRecords.size() - 1;
    if (!preview && target->fromPage() > 0 && target->toPage() > 0) {
        first = qMax(0, target->fromPage() - 1);
        last = qMin(last, target->toPage() - 1);
    }

    QList<cuttingBundle> all;
    for (const QVariantMap &record : labelRecords)
        all << cuttingBundle::fromJson(QJsonObject::fromVariantMap(record));
    // The totals on total-style labels are those of every fetched label,
    // whatever part of them is printed.
    const LabelRunTotals totals = labelRunTotals(all);
    qCInfo(lcPrint) << "totalBundle: " << totals.totalBundle << "totalNum: " << totals.totalNum;

    QPainter painter;
    if (!painter.begin(target)) {
        qCWarning(lcPrint) << "printDocument: the printer could not be opened";
        if (!preview)
            MessageBoxStyle::information(
                this, QStringLiteral("温馨提示"), QStringLiteral("打印机无法打开，请检查打印机后重试"));
        return;
    }
    painter.setPen(Qt::black);
    const int pageWidth = labelPageSizePixels(printType).width();
    int missingQr = 0;
    QSet<int> painted;
    for (int i = first; i <= last; ++i) {
        drawLabel(&painter, all.at(i), totals, pageWidth, &missingQr);
        painted.insert(i);
        if (i < last) {
            target->newPage();
            painter.setPen(Qt::black);
        }
    }
    painter.end();

    if (!preview)
        printedRows.unite(painted);
    if (missingQr > 0) {
        const QString text
            = QStringLiteral("有 %1 张菲票的单号或扎号过长，无法生成二维码，这些菲票未印二维码").arg(missingQr);
        QWidget *over = previewDialog ? static_cast<QWidget *>(previewDialog) : this;
        if (!preview) {
            MessageBoxStyle::information(over, QStringLiteral("温馨提示"), text);
        } else if (missingQr != missingQrSaid) {
            // The preview repaints often: the note comes once per count, after
            // the paint (a box inside it would start the next one).
            missingQrSaid = missingQr;
            QTimer::singleShot(
                0, over, [over, text] { MessageBoxStyle::information(over, QStringLiteral("温馨提示"), text); });
        }
    }
}

QStringList printerform::printedIds() const
{
    QStringList ids;
    for (int i = 0; i < labelRecords.size(); ++i) {
        if (!printedRows.contains(i))
            continue;
        const QString id = labelRecords.at(i).value(QStringLiteral("_id")).toString();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

void printerform::askPrintStatus()
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("打印状态确认"));
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("是否已成功打印？\n\n确认后将更新打印状态，下次可选择 仅打印未打印的。"));
    QPushButton *yes = MessageBoxStyle::addOkButton(&box, QStringLiteral("已打印成功"), QMessageBox::YesRole);
    MessageBoxStyle::addBlackButton(&box, QStringLiteral("未打印/取消"), QMessageBox::NoRole);
    MessageBoxStyle::execBox(&box);
    if (box.clickedButton() != yes)
        return;
    // Only the labels that went to the printer from this preview: a page
    // range leaves the rest unprinted, for "仅打印未打印的" to find later.
    const QStringList ids = printedIds();
    if (!ids.isEmpty())
        updatePrintStatus(ids);
}

QWidget *printerform::visibleWindow() const
{
    if (QWidget *p = parentWidget(); p && p->isVisible())
        return p->window();
    QWidget *main = UserStore::mainWindow();
    if (main && main->isVisible())
        return main;
    return nullptr;
}

void printerform::updatePrintStatus(const QStringList &ids)
{
    reportPending = true;
    const int count = ids.size();
    Service::Call call;
    call.path = QStringLiteral("/admin/updateprintstatus");
    call.body = QJsonObject { { QStringLiteral("ids"), QJsonArray::fromStringList(ids) },
        { QStringLiteral("printed"), true } };
    call.window = this;
    call.busyState = false;
    call.logName = QStringLiteral("updateprintstatus");
    call.failedToast.clear();
    call.timeoutToast.clear();
    // The dialog is hidden by then: the outcome is told on the window the
    // user sees, and the dialog goes once it is told.
    call.onData = [this, count](const QJsonObject &reply) {
        qCInfo(lcPrint).noquote() << "打印状态更新成功:" << QJsonDocument(reply).toJson(QJsonDocument::Compact);
        reportPending = false;
        showToast(visibleWindow(), QStringLiteral("已标记 %1 条为已打印").arg(count), 500);
        emit printStatusUpdated(count);
        if (closing)
            deleteLater();
    };
    call.onRefused = [this](const QJsonObject &reply) {
        QString message = reply.value(QStringLiteral("message")).toString();
        qCWarning(lcPrint).noquote() << "打印状态更新失败:" << message;
        if (message.isEmpty())
            message = QStringLiteral("服务器返回的数据有误");
        reportPending = false;
        MessageBoxStyle::information(
            visibleWindow(), QStringLiteral("温馨提示"), QStringLiteral("打印状态未能更新：%1").arg(message));
        if (closing)
            deleteLater();
    };
    call.onFailed = [this](const QString &error) {
        qCWarning(lcPrint).noquote() << "打印状态更新失败:" << error;
        reportPending = false;
        MessageBoxStyle::information(visibleWindow(), QStringLiteral("温馨提示"),
            QStringLiteral("打印状态未能更新，请检查网络后重新打印或稍后再试"));
        if (closing)
            deleteLater();
    };
    // No answer to the last attempt: the labels may be marked already, so
    // the user is asked to look rather than to print again.
    call.unknownSaidByCaller = true;
    call.onUnknown = [this] {
        qCWarning(lcPrint) << "打印状态更新超时";
        reportPending = false;
        MessageBoxStyle::information(visibleWindow(), Service::unknownOutcomeTitle(),
            Service::unknownOutcomeFirstLine() + QStringLiteral("\n打印状态可能已经更新，请稍后确认打印状态"));
        emit printStatusUnknown();
        if (closing)
            deleteLater();
    };
    Service::send(call);
}

void printerform::finish()
{
    close();
}

void printerform::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (!event->isAccepted())
        return;
    closing = true;
    // A report still on its way keeps the dialog (hidden) until it is told.
    if (!reportPending)
        deleteLater();
}
