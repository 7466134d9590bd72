// The order form's work with the service: loading an order into the form,
// the three process tables, the style picture and its object store, and the
// submission (create or update) with what follows a create.

#include "allorderform.h"
#include "neworderform.h"

#include "base/clock.h"
#include "orderformrows.h"
#include "qrcodeform.h"
#include "records/orderrecord.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"
#include "common/qprocessindicator.h"
#include "common/uiseam.h"
#include "common/userstore.h"
#include "common/wechatlaunch.h"
#include "common/windowopener.h"
#include "net/httpclient.h"
#include "net/service.h"
#include "platform/objectstore.h"
#include "records/jsonvalue.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A picture transfer that stalls longer has failed. The form waits for it in a
// local loop and refuses to close meanwhile, with the main window held busy: a
// transfer without a time-out could hold both for good on a stalled store.
constexpr int kTransferTimeoutMs = 20000;
// A negative value means no override. Zero counts as a real override, because transferTimeoutMs()
// tests for >= 0. The value is shared by the whole process, so a test that sets it changes the
// downloads and uploads of every form until it passes a negative number again.
int transferTimeoutForTests = -1;

int transferTimeoutMs()
{
    return transferTimeoutForTests >= 0 ? transferTimeoutForTests : kTransferTimeoutMs;
}
// 8 * 1024 * 1024 = 8,388,608 bytes. The limit applies to downloads only; uploadToObjectStore
// sends the chosen file without testing it against this.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;

// Kept as a constant because each load writes this text afresh and appends the refresh time to it.
// Appending to the label's own text instead would collect one more time with every reload.
const QString kTip = QStringLiteral(
    "如非必须，建议把所有工序都放在「车缝工坊」即可，员工开「车缝工坊」权限；可在「编辑员工」中设置员工可见工序。");
const QString kPictureLoadFailed = QStringLiteral("图片加载失败，请检查网络后再试！");

QString configFolder()
{
    return settingsFolder();
}

// Without a key pair no upload can succeed, so asking to retry would loop.
const QString kStoreNotSetUp = QStringLiteral("图片存储未设置，款式图片无法保存。请联系管理员设置图片存储的密钥。");

// The store's address and key pair are settings of the deployment; an unset
// address means the service's own store (the local stand-in serves one). A
// pair in the environment (TESSALOOM_STORE_KEY_ID / TESSALOOM_STORE_SECRET,
// as the demo's start script hands it over) comes before the settings, so the
// secret need not be written into the settings file.
ObjectStoreConfig storeConfig()
{
    ObjectStoreConfig c;
    c.host = GetInidate(QStringLiteral("OBJECTSTORE/HOST")).trimmed();
    if (c.host.isEmpty())
        c.host = serviceBaseUrl;
    c.bucket = GetInidate(QStringLiteral("OBJECTSTORE/BUCKET"));
    c.region = GetInidate(QStringLiteral("OBJECTSTORE/REGION"));
    c.accessKeyId = qEnvironmentVariable("TESSALOOM_STORE_KEY_ID").trimmed();
    c.secretKey = qEnvironmentVariable("TESSALOOM_STORE_SECRET").trimmed();
    // The pair is taken whole from one source. If the environment holds only the key id, for
    // example, that id is dropped and both halves come from the settings, so an id never ends up
    // next to a secret from elsewhere.
    if (c.accessKeyId.isEmpty() || c.secretKey.isEmpty()) {
        c.accessKeyId = GetInidate(QStringLiteral("OBJECTSTORE/SECRETID")).trimmed();
        c.secretKey = GetInidate(QStringLiteral("OBJECTSTORE/SECRETKEY")).trimmed();
    }
    return c;
}

// The time in milliseconds makes the address differ after each upload, although the object key of
// an order stays the same. The picture cache names its files by a hash of the full address, so a
// new "?t=" value misses the old cached file and the new picture gets fetched.
QString logoAddress(const ObjectStoreConfig &config, const QString &objectKey)
{
    return config.objectUrl(objectKey) + QStringLiteral("?t=") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

// ---------------------------------------------------------------- busy state

void newOrderForm::setBusy(bool on)
{
    // A hold like a request's: the main window comes back only when no
    // request of another window holds it any more.
    if (!on)
        m_busyHold.release();
    else if (!m_busyHold.isActive())
        m_busyHold.start(this, m_busyIndicator);
}

void newOrderForm::closeEvent(QCloseEvent *event)
{
    // A picture transfer waits in a local loop with this form on its stack.
    if (m_transfers > 0) {
        // Destroying the form here would leave the waiting loop to return into a dead object.
        // Refusing the event is enough: the counter drops again when the transfer ends, at the
        // latest through its time-out, and the window can be closed then.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------------ loading

void newOrderForm::loadOrderInfo()
{
    // Set before the request goes out, also on a reload, so on_comfirm_process refuses an edit or
    // a copy until fillFromOrderInfo has put the new content in the widgets.
    m_loadState = LoadState::Loading;
    Service::Call call;
    call.path = QStringLiteral("/admin/getorderinfo");
    call.body = QJsonObject { { QStringLiteral("_id"), m_orderId },
        { QStringLiteral("belong_id"), UserStore::current().belongId() } };
    call.window = this;
    call.indicator = m_busyIndicator;
    call.series = &m_loadSeries;
    call.logName = QStringLiteral("loadOrderInfo");
    call.onBody = [this](const QByteArray &body) { onSuccess(body); };
    call.onFailed = [this](const QString &) { loadFailed(QString()); };
    Service::send(std::move(call));
}

void newOrderForm::onSuccess(const QByteArray &result)
{
    fillFromOrderInfo(QString::fromUtf8(result));
}

// An empty message selects the general text, which is how loadOrderInfo reports a failed request.
// A given message is escaped because the box text is rich text with a <br>. Confirming starts
// another load, which may end here again; declining closes the form and deletes it once control is
// back in the event loop.
void newOrderForm::loadFailed(const QString &message)
{
    m_loadState = LoadState::Failed;
    // An edit form that shows nothing of its order must not be submitted: it
    // would overwrite the order with empty fields.
    const QString text = (message.isEmpty() ? QStringLiteral("订单信息加载失败。") : message.toHtmlEscaped())
        + QStringLiteral("<br>点击“确定”重新加载，点击“取消”关闭窗口。");
    if (MessageBoxStyle::question(this, QStringLiteral("温馨提示"), text))
        loadOrderInfo();
    else {
        close();
        deleteLater();
    }
}

// Three replies lead away from filling the form. One that cannot be parsed and one with an empty
// "data" go to loadFailed, where the user can try again. A status other than 1 is the service's
// own refusal, so its text is shown and the form closes without offering a retry. The widgets are
// not touched before all three tests have passed.
void newOrderForm::fillFromOrderInfo(const QString &text)
{
    QJsonObject reply;
    if (!Service::parseReply(text.toUtf8(), &reply, QStringLiteral("loadOrderInfo"))) {
        loadFailed(Service::badReplyText());
        return;
    }
    if (reply.value(QStringLiteral("status")).toInt() != 1) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
        m_loadState = LoadState::Failed;
        close();
        deleteLater();
        return;
    }
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (data.isEmpty()) {
        loadFailed(QStringLiteral("数据获取失败，请确保网络正常后重试"));
        return;
    }

    // The order number: a copy gets a new one, shown in red.
    if (m_editMode == QLatin1String("edit")) {
        // An edited order keeps its number; one that came back without a number gets a fresh one,
        // so the field is not left empty.
        const QString number = JsonValue::string(data.value(QLatin1String("id")));
        line_orderid->setText(number.isEmpty() ? newOrderNumber() : number);
    } else {
        line_orderid->setText(newOrderNumber());
        line_orderid->setStyleSheet(QStringLiteral("color:red"));
    }
    lineEdit_customerStyle->setText(JsonValue::string(data.value(QLatin1String("customerstyle"))));
    lineEdit_customer->setText(JsonValue::string(data.value(QLatin1String("customer"))));
    lineEdit_style->setText(JsonValue::string(data.value(QLatin1String("style"))));
    lineEdit_ordernum->setText(JsonValue::string(data.value(QLatin1String("num"))));
    lineEdit_ordercontent->setText(JsonValue::string(data.value(QLatin1String("content"))));
    textEdit_orderdesc->setPlainText(JsonValue::string(data.value(QLatin1String("desc"))));
    lineEdit_classid->setText(JsonValue::string(data.value(QLatin1String("classid"))));
    setDeadlineFromText(dateEdit_deadline, JsonValue::string(data.value(QLatin1String("deadline"))));
    // The colour and size quantities have no widget here. This member is their only copy in the
    // form, and on_comfirm_process puts it into the order as it stands.
    m_orderTableData = data.value(QStringLiteral("ordertabledata")).toArray();

    fillProcessTable(tableWidget_cpgf, data.value(QStringLiteral("cpgf")).toArray());
    fillProcessTable(tableWidget_cpgy, data.value(QStringLiteral("cpgy")).toArray());
    fillProcessTable(tableWidget_bcpgy, data.value(QStringLiteral("bcpgy")).toArray());
    // Counted once all three tables have been refilled. editProcess compares the count from before
    // and after its dialog to learn whether the row number it remembers still means the same
    // process.
    ++m_reloads;

    m_logoUrl = JsonValue::string(data.value(QLatin1String("logo")));
    // A load replaces the picture as well: one chosen but not yet submitted is forgotten, and the
    // order's own address counts again.
    m_hasPendingPicture = false;
    m_pendingPicturePath.clear();
    // The order counts as loaded before its picture is fetched. A picture that cannot be
    // downloaded therefore does not block the submission, and m_logoUrl still holds its address.
    m_loadState = LoadState::Loaded;
    label_tip->setText(
        kTip + QStringLiteral("刷新时间：") + Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    loadPicture();
    if (m_loadState == LoadState::Loaded)
        m_loadedSnapshot = formSnapshot();
}

// A complete file in the cache is used without asking the store. Otherwise the picture is
// downloaded under the temporary name and handed to onSuccessImage, which gives it its final name
// a moment later.
void newOrderForm::loadPicture()
{
    if (m_logoUrl.isEmpty()) {
        showNoPicture();
        return;
    }
    const QString cached = cachedPicturePath(m_logoUrl, false);
    if (!QFile::exists(cached)) {
        const QString downloading = cachedPicturePath(m_logoUrl, true);
        // Takes away what an interrupted download may have left, so a file found under this name
        // afterwards comes from the download that starts now.
        QFile::remove(downloading);
        // The download runs a local event loop in which the form can be destroyed. After it
        // returns, no member may be touched until this guard has been tested.
        const QPointer<newOrderForm> self(this);
        setBusy(true);
        const bool ok = downloadPicture(m_logoUrl, downloading);
        if (!self)
            return;
        setBusy(false);
        if (ok)
            onSuccessImage(downloading);
        else
            onfailedImage(QStringLiteral("download failed"));
    }
    if (QFile::exists(cached)) {
        const QPixmap pixmap(cached);
        if (!pixmap.isNull()) {
            m_noPicture = false;
            setPicture(pixmap);
        }
    } else {
        showNoPicture();
    }
}

// Fetches the address into the given file and returns only when the transfer has ended. The
// order's "logo" is text from the service, so it is first checked against the configured store,
// and any other address is refused without a request. There is one attempt, limited in both size
// and time.
bool newOrderForm::downloadPicture(const QString &address, const QString &path)
{
    if (!ObjectStore::isFetchableAddress(address, storeConfig())) {
        qWarning("picture address is not one of the picture store; not fetched");
        return false;
    }
    bool ok = false;
    // Raised for as long as the local loop runs; closeEvent reads it and keeps the window open.
    // Every way out of the loop with the form still alive has to lower it again, or the form could
    // not be closed any more.
    ++m_transfers;
    const QPointer<newOrderForm> self(this);
    AeaQt::HttpClient::instance()
        ->get(address)
        .setOwner(this)
        .download(path)
        .maxBytes(kMaxPictureBytes)
        .timeout(transferTimeoutMs())
        .retryCount(0)
        .blocking()
        .onSuccess([&ok](const QByteArray &) { ok = true; })
        .onFailed([](const QByteArray &error) { qWarning("picture download failed: %s", error.constData()); })
        .exec();
    if (!self)
        return false;
    --m_transfers;
    // The success callback alone is not enough: the caller is going to read the file, so it must
    // be there too.
    return ok && QFile::exists(path);
}

// ---------------------------------------------------------- process tables

QList<QStringList> newOrderForm::tableRows(QTableWidget *table) const
{
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        // A row without an item in the first column has no process and is left out, so an index
        // into the result need not equal the table row. A row whose name is merely empty text is
        // kept. Other missing cells become empty strings, which gives each list the full
        // columnCount entries that readers index by position.
        if (!table->item(r, 0))
            continue;
        QStringList cells;
        for (int c = 0; c < OrderFormRows::columnCount; ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

// Writes the complete row: columns beyond the end of cells are set to empty text, so nothing of an
// earlier process remains in them. The table owns the items and deletes the ones it replaces.
void newOrderForm::setProcessRow(QTableWidget *table, int row, const QStringList &cells)
{
    for (int c = 0; c < OrderFormRows::columnCount; ++c)
        table->setItem(row, c, new QTableWidgetItem(c < cells.size() ? cells.at(c) : QString()));
}

void newOrderForm::fillProcessTable(QTableWidget *table, const QJsonArray &processes)
{
    // A reload shows exactly the rows it brings.
    table->setUpdatesEnabled(false);
    // Going from 5 rows to 3 drops the last two, going from 3 to 5 adds two empty ones. The loop
    // then overwrites every row, so no clearing is needed first. Painting is off meanwhile, so the
    // half-filled table is not shown.
    table->setRowCount(processes.size());
    for (int i = 0; i < processes.size(); ++i)
        setProcessRow(table, i, OrderFormRows::rowOf(processes.at(i).toObject()));
    table->setUpdatesEnabled(true);
}

namespace {

// The order of the fields is the column order of the process tables, and editProcess reads the
// same positions back: name is 0, content is 9, and the price groups are JSON text in column 10. A
// field that is moved or added here has to be changed there as well.
QStringList dialogRow(const WindowOpener::ProcessFields &p)
{
    return { p.name, p.measure, p.price, p.isBundle, p.limitType, p.autoNum, p.showAllBundle, p.hidePrice,
        p.secondPrice, p.content, QString::fromUtf8(QJsonDocument(p.multiPrices).toJson(QJsonDocument::Indented)) };
}

} // namespace

// The new process is appended to the table only; the service learns of it when the order is
// submitted. A cancelled dialog or an empty name adds nothing. The guard is needed because the
// table may be destroyed while the dialog is open.
void newOrderForm::addProcess(QTableWidget *table, const QString &title)
{
    const QPointer<QTableWidget> guard(table);
    WindowOpener::ProcessFields added;
    if (!WindowOpener::instance()->editProcess(this, title, false, nullptr, {}, &added) || !guard
        || added.name.isEmpty())
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    setProcessRow(table, row, dialogRow(added));
}

// Takes the row out of this table only. The stored order keeps the process until the form is
// submitted, and the question tells the user that registrations made for it are not deleted along
// with it.
void newOrderForm::removeProcess(QTableWidget *table)
{
    const int row = table->currentRow();
    if (row < 0 || row >= table->rowCount())
        return;
    const QString name = table->item(row, 0) ? table->item(row, 0)->text() : QString();
    if (!MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
            QStringLiteral("<h4>正准备删除订单工序 %1 ，确定要删除吗？</h4>").arg(name.toHtmlEscaped()),
            QStringLiteral("删除工序后不会同步删除登记，请手动删除"), 1))
        return;
    table->removeRow(row);
}

// Copies the current row into the dialog's fields and writes the result back as a whole row. In
// edit mode the dialog also gets a rename handler, which can make the form reload while the dialog
// is still open, so the place to write to is worked out again afterwards.
void newOrderForm::editProcess(QTableWidget *table, const QString &title)
{
    const int row = table->currentRow();
    if (row < 0 || row >= table->rowCount() || !table->item(row, 0))
        return;
    QStringList current;
    for (int c = 0; c < OrderFormRows::columnCount; ++c)
        current << (table->item(row, c) ? table->item(row, c)->text() : QString());

    // Only in edit mode does the service hold this order and registrations under its process
    // names, so only then does a rename have to go through onRenameGy. For a new order or a copy,
    // the name is just text in the table.
    const bool existing = m_editMode == QLatin1String("edit");
    WindowOpener::ProcessFields preset;
    preset.name = current.at(0);
    preset.measure = current.at(1);
    preset.price = current.at(2);
    preset.isBundle = current.at(3);
    preset.limitType = current.at(4);
    preset.autoNum = current.at(5);
    preset.showAllBundle = current.at(6);
    preset.hidePrice = current.at(7);
    preset.secondPrice = current.at(8);
    preset.content = current.at(9);
    preset.multiPrices = OrderFormRows::groupsOf(current.at(10));
    WindowOpener::RenameHandler onRename;
    if (existing) {
        const QPointer<newOrderForm> self(this);
        onRename = [self](const QString &oldName, const QString &newName) {
            if (self)
                self->onRenameGy(oldName, newName);
        };
    }

    const int reloadsBefore = m_reloads;
    const QPointer<QTableWidget> guard(table);
    WindowOpener::ProcessFields edited;
    if (!WindowOpener::instance()->editProcess(this, title, existing, &preset, onRename, &edited) || !guard
        || edited.name.isEmpty())
        return;

    int target = row;
    if (m_reloads != reloadsBefore) {
        // The tables were filled again while the dialog was open (a rename):
        // the process is found by its name, never by its old row number.
        target = -1;
        // The new name is tried first, as a completed rename leaves that one in the reloaded
        // table. The old name comes second because a rename whose answer was lost also reloads,
        // and the order may still have it. If "A" in row 2 was renamed to "B" and the reload put
        // "B" in row 4, the edit goes to row 4.
        for (const QString &name : { edited.name.trimmed(), current.at(0).trimmed() }) {
            for (int r = 0; r < table->rowCount() && target < 0; ++r)
                if (table->item(r, 0) && table->item(r, 0)->text().trimmed() == name)
                    target = r;
            if (target >= 0)
                break;
        }
        if (target < 0) {
            // Neither name exists in the reloaded order, so the edited process is appended.
            // Writing to the old row number would overwrite some other process.
            target = table->rowCount();
            table->insertRow(target);
        }
    }
    // Without a refill the remembered row is used as it is. Should the table have become shorter
    // in the meantime, the edit is dropped rather than written past its end.
    if (target >= table->rowCount())
        return;
    setProcessRow(table, target, dialogRow(edited));
}

void newOrderForm::on_pushButton_bcpgy_add_clicked()
{
    addProcess(tableWidget_bcpgy, QStringLiteral("添加\"半成成品工艺\"工序"));
}

void newOrderForm::on_pushButton_cpgf_add_clicked()
{
    addProcess(tableWidget_cpgf, QStringLiteral("添加\"车缝工坊\"工序"));
}

void newOrderForm::on_pushButton_cpgy_add_clicked()
{
    addProcess(tableWidget_cpgy, QStringLiteral("添加\"成品工序\"工序"));
}

void newOrderForm::on_pushButton_bcpgy_rm_clicked()
{
    removeProcess(tableWidget_bcpgy);
}

void newOrderForm::on_pushButton_cpgf_rm_clicked()
{
    removeProcess(tableWidget_cpgf);
}

void newOrderForm::on_pushButton_cpgy_rm_clicked()
{
    removeProcess(tableWidget_cpgy);
}

void newOrderForm::on_tableWidget_bcpgy_doubleClicked(const QModelIndex &)
{
    editProcess(tableWidget_bcpgy, QStringLiteral("编辑\"半成成品工艺\"工序"));
}

void newOrderForm::on_tableWidget_cpgf_doubleClicked(const QModelIndex &)
{
    editProcess(tableWidget_cpgf, QStringLiteral("编辑\"车缝工纺\"工序"));
}

void newOrderForm::on_tableWidget_cpgy_doubleClicked(const QModelIndex &)
{
    editProcess(tableWidget_cpgy, QStringLiteral("编辑\"成品工艺\"工序"));
}

// Puts the typed fields, the quantities, the process rows and the picture's state into one compact
// JSON text, so two states compare with a plain string comparison. The order number in
// line_orderid is not part of it. A new input of the form has to be added here, or changes to it
// go unnoticed by the warning in onRenameGy.
QString newOrderForm::formSnapshot() const
{
    QJsonObject o;
    o.insert(QStringLiteral("fields"),
        QJsonArray { lineEdit_style->text(), lineEdit_customer->text(), lineEdit_customerStyle->text(),
            lineEdit_classid->text(), lineEdit_ordernum->text(), lineEdit_ordercontent->text(),
            textEdit_orderdesc->toPlainText(), deadlineText(dateEdit_deadline) });
    o.insert(QStringLiteral("table"), m_orderTableData);
    QJsonArray tables;
    for (QTableWidget *t : { tableWidget_bcpgy, tableWidget_cpgf, tableWidget_cpgy }) {
        QJsonArray rows;
        for (const QStringList &row : tableRows(t))
            rows.append(QJsonArray::fromStringList(row));
        tables.append(rows);
    }
    o.insert(QStringLiteral("processes"), tables);
    o.insert(QStringLiteral("picture"), QJsonArray { m_noPicture, m_hasPendingPicture, m_logoUrl });
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Changes no table itself. The service renames the process in the order and in the registrations,
// and the reload afterwards brings the new name into the form. Identical names and forms that are
// not in edit mode end here, without a question.
void newOrderForm::onRenameGy(const QString &oldName, const QString &newName)
{
    if (oldName == newName || m_editMode != QLatin1String("edit"))
        return;
    // The rename reloads the order from the service; say so when the form
    // holds changes that were not submitted yet.
    const QString unsaved = m_loadState == LoadState::Loaded && formSnapshot() != m_loadedSnapshot
        ? QStringLiteral("表单中尚未提交的修改将被服务器上的订单内容替换。")
        : QString();
    // The names are typed by users and the text contains a <br>, so they are escaped; a name such
    // as "a<b" would otherwise be read as markup.
    const QString text
        = QStringLiteral("确定要将工序 \"%1\" 改名为 \"%2\" 吗？").arg(oldName.toHtmlEscaped(), newName.toHtmlEscaped())
        + QStringLiteral("<br>注意：这将同步修改所有已登记该工序的记录！");
    if (!MessageBoxStyle::question(this, QStringLiteral("确认改名"), text, unsaved, 1))
        return;

    Service::Call call;
    call.path = QStringLiteral("/admin/renameordergy");
    call.body = QJsonObject { { QStringLiteral("_id"), m_orderId }, { QStringLiteral("oldZgyName"), oldName },
        { QStringLiteral("newZgyName"), newName } };
    call.window = this;
    call.indicator = m_busyIndicator;
    call.logName = QStringLiteral("renameOrderGy");
    call.onData = [this](const QJsonObject &) {
        MessageBoxStyle::information(this, QStringLiteral("成功"), QStringLiteral("工序改名成功"));
        loadOrderInfo();
    };
    // A refusal changed nothing on the service, so the form is not reloaded and changes not yet
    // submitted stay in it.
    call.onRefused = [this](const QJsonObject &reply) {
        MessageBoxStyle::information(this, QStringLiteral("失败"), Service::refusalText(reply));
    };
    // Whether the rename took place is not known. Loading the order again shows the name the
    // service really holds.
    call.onUnknown = [this] { loadOrderInfo(); };
    Service::send(std::move(call));
}

// ------------------------------------------------------------ the picture

QString newOrderForm::pictureCacheFolder()
{
    const QString folder = configFolder() + QStringLiteral("/order_logo_cache");
    QDir().mkpath(folder);
    return folder;
}

// The name is the MD5 of the whole address as 32 hex digits, query part included. For a hash H the
// download goes to "Htmp.png" and the complete picture lies in "H.png", so a broken transfer is
// never taken for a finished file.
QString newOrderForm::cachedPicturePath(const QString &address, bool downloading)
{
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex());
    return QStringLiteral("%1/%2%3").arg(
        pictureCacheFolder(), hash, downloading ? QStringLiteral("tmp.png") : QStringLiteral(".png"));
}

QString newOrderForm::finalPicturePath(const QString &path)
{
    if (!path.endsWith(QLatin1String("tmp.png")))
        return path;
    // 7 is the length of "tmp.png": "abtmp.png" has 9 characters, the first 2 are kept, and the
    // result is "ab.png". Paths with any other ending come back unchanged, and SetImage compares
    // the two paths to see whether there is anything to copy.
    return path.left(path.size() - 7) + QStringLiteral(".png");
}

QString newOrderForm::pendingPicturePath()
{
    return configFolder() + QStringLiteral("/pending_order_pic.png");
}

QString newOrderForm::copyPicturePath()
{
    return configFolder() + QStringLiteral("/copy_logo_tmp.png");
}

// Prepares the picture but sends nothing. Its small cut is written to the pending file, and the
// upload follows with the submission: before the update request for an edited order, after the
// create for a new one, whose id is not known earlier.
void newOrderForm::on_pushButton_addPic_clicked()
{
    const QString path = UiSeam::getOpenFileName(this, tr("Open File"), GetInidate(QStringLiteral("PIC/SELECTDIR")),
        QStringLiteral("Image(*.bmp *.png *.jpg *.jpeg)"));
    // A cancelled file dialog gives an empty path and so an empty folder, and the remembered
    // folder is kept.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!folder.isEmpty())
        SetInidate(QStringLiteral("PIC/SELECTDIR"), folder);
    if (path.isEmpty())
        return;

    QImageReader reader(path);
    // Turns the picture as its metadata says, for example a photo taken with the phone held
    // upright. It has to be set before read() to have an effect.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Nothing changes: the picture shown and the one waiting for upload
        // stay what they were.
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("所选文件不是可用的图片，请选择 bmp、png 或 jpg 图片"));
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    const QString pending = pendingPicturePath();
    QFile::remove(pending);
    if (!fitPicture(pixmap).save(pending, "PNG")) {
        // The earlier pending file was removed before saving, so there is nothing left to fall
        // back on. The half-written file goes too, and the state is cleared so that the submission
        // does not try to upload a file that is gone.
        QFile::remove(pending);
        m_hasPendingPicture = false;
        m_pendingPicturePath.clear();
        showNoPicture();
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("图片保存失败，请重新选择"));
        return;
    }
    m_noPicture = false;
    // The box is given the whole picture, while the file waiting for upload holds only the 200 x
    // 240 cut.
    setPicture(pixmap);
    m_pendingPicturePath = pending;
    m_hasPendingPicture = true;
}

void newOrderForm::on_pushButton_cancelPic_clicked()
{
    // Affects the form only. The pending file may stay on disk, but nothing refers to it any more,
    // and the stored order is unchanged until the form is submitted.
    showNoPicture();
    m_hasPendingPicture = false;
    m_pendingPicturePath.clear();
}

void newOrderForm::showPicturePreview()
{
    if (m_noPicture || m_picture.isNull())
        return;
    QDialog dialog(this, Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("picturePreview"));
    dialog.setWindowTitle(QStringLiteral("款式图片预览"));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    // On a screen with 1920 x 1080 available this allows 1766 x 950. A picture of 800 x 1000 is
    // then limited by its height and becomes 760 x 950, in a dialog of 792 x 982. Smaller pictures
    // are enlarged by the same rule.
    const int w = int(screen.width() * 0.92);
    const int h = int(screen.height() * 0.88);
    const QPixmap scaled = m_picture.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *area = new QScrollArea(&dialog);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(scaled);
    area->setWidget(label);
    layout->addWidget(area);
    dialog.resize(qMin(scaled.width(), w) + 32, qMin(scaled.height(), h) + 32);
    dialog.exec();
}

void newOrderForm::onSuccessImage(const QString &name)
{
    // The form is the timer's context object, so the call is dropped if the form is destroyed
    // within that second.
    QTimer::singleShot(1000, this, [this, name] { SetImage(name); });
}

void newOrderForm::onfailedImage(const QString &error)
{
    qWarning("picture not loaded: %s", qPrintable(error));
    MessageBoxStyle::information(this, QStringLiteral("温馨提示"), kPictureLoadFailed);
}

// Shows a downloaded file and, when its name is a temporary one, copies it to its final name in
// the cache. The file at path is deleted in every case, so a caller must not pass one it wants to
// keep.
void newOrderForm::SetImage(const QString &path)
{
    const QPixmap pixmap(path);
    const QString final = finalPicturePath(path);
    if (pixmap.isNull()) {
        // An unreadable download is reported only when no complete file exists in the cache;
        // otherwise that one remains in use.
        if (!QFile::exists(final)) {
            showNoPicture();
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), kPictureLoadFailed);
        }
    } else {
        m_noPicture = false;
        setPicture(pixmap);
        if (final != path) {
            // QFile::copy does not overwrite, so an older file under the final name has to go
            // first.
            QFile::remove(final);
            QFile::copy(path, final);
        }
    }
    QFile::remove(path);
}

void newOrderForm::setTransferTimeoutForTests(int ms)
{
    transferTimeoutForTests = ms;
}

// Reads the picture into memory, sends it with a signed PUT and waits for the end of the transfer.
// The address comes from storeConfig(), not from the bucket and region parameters; the key pair is
// the one passed in. *unknown is only ever set to true here, so the caller has to start it as
// false. An unknown outcome returns false as well, which is why callers need the flag to tell it
// from a plain failure.
bool newOrderForm::uploadToObjectStore(const QString &localPath, const QString &bucket, const QString &objectKey,
    const QString &region, const QString &accessKeyId, const QString &secretKey, bool *unknown)
{
    Q_UNUSED(bucket)
    Q_UNUSED(region)
    QFile file(localPath);
    if (objectKey.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    const ObjectStoreConfig config = storeConfig();
    // Nothing has been sent at this point, so false without *unknown means for certain that the
    // store holds nothing new.
    if (bytes.isEmpty() || accessKeyId.isEmpty() || secretKey.isEmpty() || config.host.isEmpty()) {
        qWarning("picture upload: no picture or no store configured");
        return false;
    }
    const QString keyTime = ObjectStore::keyTime(QDateTime::currentSecsSinceEpoch());
    bool ok = false;
    ++m_transfers;
    const QPointer<newOrderForm> self(this);
    // The object key appears in the address, in the HttpURI header and in the signature. All three
    // must be built from the same string, or the signature would not belong to the request it goes
    // with.
    AeaQt::HttpClient::instance()
        ->put(config.objectUrl(objectKey))
        .setOwner(this)
        .body(bytes)
        .header(QStringLiteral("Content-Type"), QStringLiteral("image/png"))
        .header(QStringLiteral("HttpMethod"), QStringLiteral("PUT"))
        .header(QStringLiteral("HttpURI"), QLatin1Char('/') + objectKey)
        .header(QStringLiteral("Authorization"),
            ObjectStore::authorization(QStringLiteral("PUT"), objectKey, keyTime, accessKeyId, secretKey))
        .timeout(transferTimeoutMs())
        .retryCount(0)
        .blocking()
        .onSuccess([&ok](const QByteArray &) { ok = true; })
        .onFailed([](const QByteArray &error) { qWarning("picture upload failed: %s", error.constData()); })
        .onOutcomeUnknown([unknown](const QByteArray &error) {
            qWarning("picture upload outcome unknown: %s", error.constData());
            if (unknown)
                *unknown = true;
        })
        .exec();
    // The counter belongs to the form and may only be lowered while the form exists. The result is
    // returned either way, so callers test their own guard before going on.
    if (self)
        --m_transfers;
    return ok;
}

newOrderForm::LogoSync newOrderForm::syncLogoAfterOrderCreated(
    const QString &orderId, const QString &pendingPath, const QString &copySourceUrl)
{
    if (orderId.isEmpty())
        return LogoSync::Set;
    const QString objectKey = ObjectStore::pictureKey(orderId);
    // A picture chosen by the user comes before the source order's; the source is only fetched
    // when nothing is pending.
    QString upload = pendingPath;
    const QPointer<newOrderForm> self(this);
    if (upload.isEmpty() && !copySourceUrl.isEmpty()) {
        // The source picture is downloaded and then stored again under the new order's key. The
        // copy thus has a picture of its own and is not affected when the source order's picture
        // is replaced later.
        const QString copy = copyPicturePath();
        QFile::remove(copy);
        const bool ok = downloadPicture(copySourceUrl, copy);
        if (!self)
            return LogoSync::NotSet;
        if (!ok || !QFile::exists(copy))
            return LogoSync::NotSet;
        upload = copy;
    }
    if (upload.isEmpty())
        return LogoSync::Set;
    // Tested only after it is clear that there is a picture: with nothing to upload, a missing key
    // does no harm.
    if (objectKey.isEmpty())
        return LogoSync::NotSet;
    const ObjectStoreConfig config = storeConfig();
    bool unknown = false;
    if (!uploadToObjectStore(
            upload, config.bucket, objectKey, config.region, config.accessKeyId, config.secretKey, &unknown))
        return unknown ? LogoSync::UploadUnknown : LogoSync::NotSet;
    if (!self)
        return LogoSync::NotSet;

    // Starts as NotSet and changes only on a reply with status 1 or on an unknown outcome. A
    // refusal, an unreadable reply and a failed request all leave it, so one message of the caller
    // covers them. The callbacks may refer to this local because the request is a blocking one.
    LogoSync done = LogoSync::NotSet;
    Service::Call call;
    call.path = QStringLiteral("/admin/updateorder");
    call.body = QJsonObject { { QStringLiteral("_id"), orderId },
        { QStringLiteral("logo"), logoAddress(config, objectKey) } };
    call.window = this;
    // The caller, onOrderCreated, already holds the busy state around the whole picture step.
    call.busyState = false;
    call.blocking = true;
    call.logName = QStringLiteral("syncLogo");
    call.failedToast.clear();
    call.timeoutToast.clear();
    call.onBody = [&done](const QByteArray &body) {
        QJsonObject reply;
        if (Service::parseReply(body, &reply, QStringLiteral("syncLogo"))
            && reply.value(QStringLiteral("status")).toInt() == 1)
            done = LogoSync::Set;
    };
    // The caller says it: the order is created whatever became of its picture.
    call.unknownSaidByCaller = true;
    call.onUnknown = [&done] { done = LogoSync::MaybeSet; };
    Service::send(std::move(call));
    return done;
}

// ------------------------------------------------------------ submission

void newOrderForm::on_pushButton_comfirm_clicked()
{
    // One submission at a time: a second click while the first has no final
    // outcome yet would create a second order.
    if (m_submitting)
        return;
    // Everything set here is undone by finishSubmission. When on_comfirm_process returns false,
    // that happens below; when it returns true, the callbacks of the request have taken over that
    // duty.
    m_submitting = true;
    pushButton_comfirm->setText(QStringLiteral("正在提交..."));
    pushButton_comfirm->setEnabled(false);
    setBusy(true);
    const QPointer<newOrderForm> self(this);
    const bool sent = on_comfirm_process();
    if (!self)
        return;
    if (!sent) {
        label_msg->clear();
        finishSubmission();
    }
}

// The only way back to a form that can be submitted. Each final outcome has to lead here,
// otherwise the button stays disabled and the main window stays held.
void newOrderForm::finishSubmission()
{
    m_submitting = false;
    setBusy(false);
    pushButton_comfirm->setText(QStringLiteral("确认提交"));
    pushButton_comfirm->setEnabled(true);
}

bool newOrderForm::on_comfirm_process()
{
    const bool edit = m_editMode == QLatin1String("edit");
    const bool add = m_editMode == QLatin1String("add");
    // A form that is still loading, or whose load failed, shows incomplete content; sending that
    // would store it as the order. Even when a reload is started here, this submission ends, and
    // the user confirms again after seeing the content.
    if ((edit || add) && m_loadState != LoadState::Loaded) {
        if (MessageBoxStyle::question(this, QStringLiteral("温馨提示"),
                QStringLiteral("订单信息还未加载成功，不能提交。<br>点击“确定”重新加载，点击“取消”关闭窗口。"))) {
            loadOrderInfo();
        } else {
            close();
            deleteLater();
        }
        return false;
    }

    if (lineEdit_style->text().isEmpty()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("请先填写\"订单款式\"，再点击添加订单"));
        return false;
    }
    const QList<QStringList> bcpgy = tableRows(tableWidget_bcpgy);
    const QList<QStringList> cpgf = tableRows(tableWidget_cpgf);
    const QList<QStringList> cpgy = tableRows(tableWidget_cpgy);
    auto names = [](const QList<QStringList> &rows) {
        QStringList out;
        for (const QStringList &row : rows)
            out << row.value(0);
        return out;
    };
    // Names must be unique across all three tables, not just within one: "A" in tableWidget_bcpgy
    // and again in tableWidget_cpgf is refused. A null result means no repetition; any other
    // result is the name to show.
    const QString repeated = OrderFormRows::firstRepeatedName({ names(bcpgy), names(cpgy), names(cpgf) });
    if (!repeated.isNull()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("工序名称不能重复，存在相同的工序名称： ") + repeated);
        return false;
    }
    label_msg->setText(QStringLiteral("正在准备数据..."));

    OrderRecord order;
    order.id = line_orderid->text();
    order.customerstyle = lineEdit_customerStyle->text();
    order.customer = lineEdit_customer->text();
    order.style = lineEdit_style->text();
    order.content = lineEdit_ordercontent->text();
    order.desc = textEdit_orderdesc->toPlainText();
    order.classid = lineEdit_classid->text();
    order.deadline = deadlineText(dateEdit_deadline);
    order.ordertabledata = m_orderTableData;
    const OrderFormRows::ProcessLists lists = OrderFormRows::listsOf(bcpgy, cpgf, cpgy);
    order.bcpgy = lists.bcpgy;
    order.cpgf = lists.cpgf;
    order.cpgy = lists.cpgy;
    order.allzgynum = lists.allzgynum;
    order.otherzgynum = lists.otherzgynum;

    // The picture and "logo".
    QString copySource;
    const QPointer<newOrderForm> self(this);
    if (m_noPicture) {
        // An unset value asks, just like "true"; only the checkbox below, which stores "false",
        // turns the question off.
        const QString tip = GetInidate(QStringLiteral("CONFIG/SHOW_NO_PIC_TIP"));
        if (tip.isEmpty() || tip == QLatin1String("true")) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("温馨提示"),
                QStringLiteral("您还未上传款式图片，是否继续？"), QMessageBox::NoButton, this);
            auto *dontAsk = new QCheckBox(QStringLiteral("不再提示"), &box);
            box.setCheckBox(dontAsk);
            QPushButton *goOn = MessageBoxStyle::addOkButton(&box, QStringLiteral("继续"), QMessageBox::AcceptRole);
            QPushButton *cancel
                = MessageBoxStyle::addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
            // Cancel is both the default and the escape button, so pressing Enter or Esc out of
            // habit does not submit an order without a picture.
            box.setDefaultButton(cancel);
            box.setEscapeButton(cancel);
            MessageBoxStyle::execBox(&box);
            if (!self)
                return false;
            // Stored whichever button was pressed, so ticking the box and then cancelling also
            // stops the question next time.
            if (dontAsk->isChecked())
                SetInidate(QStringLiteral("CONFIG/SHOW_NO_PIC_TIP"), "false");
            if (box.clickedButton() != goOn)
                return false;
        }
        order.logo.clear();
    } else if (edit && m_hasPendingPicture && !m_pendingPicturePath.isEmpty() && !storeConfig().isUsable()) {
        // The rest of the edit is still saved, with the picture it had.
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), kStoreNotSetUp + QStringLiteral("订单的其他修改照常保存。"));
        if (!self)
            return false;
        order.logo = m_logoUrl;
    } else if (edit && m_hasPendingPicture && !m_pendingPicturePath.isEmpty()) {
        label_msg->setText(QStringLiteral("正在上传图片..."));
        // The order exists already, so its id gives the key and the picture can go up before the
        // order is saved. A failed upload ends the submission with nothing of the order changed.
        const QString objectKey = ObjectStore::pictureKey(m_orderId);
        const ObjectStoreConfig config = storeConfig();
        bool unknown = false;
        const bool uploaded = uploadToObjectStore(m_pendingPicturePath, config.bucket, objectKey, config.region,
            config.accessKeyId, config.secretKey, &unknown);
        if (!self)
            return false;
        // Must be tested before the plain failure, because uploaded is false in both cases and the
        // message below would claim that the upload failed.
        if (unknown) {
            // The order still names its picture by the same key, so sending
            // again stores the same picture once more and doubles nothing.
            MessageBoxStyle::information(this, Service::unknownOutcomeTitle(),
                Service::unknownOutcomeFirstLine()
                    + QStringLiteral("\n新图片可能已经存到图片服务器上；订单的其他修改还没有保存，可以再次提交。"));
            return false;
        }
        if (!uploaded) {
            MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("图片上传失败，请重试！"));
            return false;
        }
        order.logo = logoAddress(config, objectKey);
        // From here on the picture is no longer pending. If the update request fails and the user
        // confirms again, the branch that sends m_logoUrl is taken: the new address goes out once
        // more without a second upload.
        m_logoUrl = order.logo;
        m_hasPendingPicture = false;
        m_pendingPicturePath.clear();
    } else if (edit) {
        order.logo = m_logoUrl;
    } else if (add && !m_hasPendingPicture && !m_logoUrl.isEmpty()) {
        // The source's address is only remembered, not sent as this order's "logo". onOrderCreated
        // copies the picture once the new order's id is known. A picture chosen by the user in the
        // copy makes this unnecessary.
        copySource = m_logoUrl;
    }

    QJsonObject body = order.toOrderBody();
    body.insert(QStringLiteral("num"), lineEdit_ordernum->text());
    label_msg->setText(QStringLiteral("正在保存订单..."));

    Service::Call call;
    call.window = this;
    call.indicator = m_busyIndicator;
    call.control = pushButton_comfirm;
    if (edit) {
        body.insert(QStringLiteral("_id"), m_orderId);
        call.path = QStringLiteral("/admin/updateorder");
        call.logName = QStringLiteral("updateOrder");
        call.onBody = [this](const QByteArray &raw) {
            // Called before the boxes, so the main window is not held busy while one of them waits
            // for an answer.
            finishSubmission();
            QJsonObject reply;
            // The service answered, but not in a readable way, so the update may well have been
            // stored. The label therefore speaks of an unknown result, not of a failure, and the
            // form stays open with what was typed.
            if (!Service::parseReply(raw, &reply, QStringLiteral("updateOrder"))) {
                label_msg->setText(QStringLiteral("保存结果未知，请刷新订单列表查看"));
                MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
                return;
            }
            if (reply.value(QStringLiteral("status")).toInt() != 1) {
                label_msg->setText(QStringLiteral("保存失败"));
                MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::refusalText(reply));
                return;
            }
            label_msg->setText(QStringLiteral("操作完成"));
            MessageBoxStyle::information(
                this, QStringLiteral("更新成功"), QStringLiteral("订单已经修改成功，手机端请下拉刷新或再次扫码"));
            close();
            deleteLater();
        };
        call.onFailed = [this](const QString &) {
            finishSubmission();
            label_msg->setText(QStringLiteral("保存失败，订单未修改"));
        };
    } else {
        const UserStore &user = UserStore::current();
        body.insert(QStringLiteral("belong_name"), user.belongName());
        body.insert(QStringLiteral("belong_id"), user.belongId());
        body.insert(QStringLiteral("work"), user.name);
        body.insert(QStringLiteral("workid"), user.userId());
        call.path = QStringLiteral("/admin/basicinfo");
        call.logName = QStringLiteral("createOrder");
        const QString requestId = m_createResend.idFor(body);
        // The time is renewed only together with the request id. If a create goes out at 10:00,
        // its answer is lost and the unchanged order is sent again at 10:02, the time stays 10:00.
        // An order the first attempt made at 10:00 is then still recognised as this form's.
        if (requestId != m_createSentId) {
            m_createSentId = requestId;
            m_createSentAt = Clock::now();
        }
        call.headers.append({ QStringLiteral("X-Request-Id"), requestId });
        // The source address is captured by value, so the picture can still be copied after the
        // form's own members have changed.
        call.onBody = [this, copySource](const QByteArray &raw) {
            QJsonObject reply;
            if (!Service::parseReply(raw, &reply, QStringLiteral("createOrder"))) {
                finishSubmission();
                label_msg->setText(QStringLiteral("保存结果未知，请刷新订单列表查看"));
                MessageBoxStyle::information(this, QStringLiteral("温馨提示"), Service::badReplyText());
                return;
            }
            // A readable reply settles this request, whether accepted or refused, so the next
            // create needs an id of its own. The unreadable reply above returns before this line:
            // there the id is kept, and sending the same order again still counts as the same
            // request.
            m_createResend.forget();
            if (reply.value(QStringLiteral("status")).toInt() != 1) {
                finishSubmission();
                label_msg->clear();
                MessageBoxStyle::information(this, QStringLiteral("错误提示"), Service::refusalText(reply));
                return;
            }
            // The form stays busy here; onOrderCreated ends the submission itself, after the
            // picture has been dealt with.
            onOrderCreated(reply, copySource);
        };
        // The toast says the failure; the label is left empty, the input kept
        // for the next confirm.
        call.onFailed = [this](const QString &) {
            finishSubmission();
            label_msg->clear();
        };
        // The service is asked first, the form kept busy: the number must
        // neither be created twice nor block every later order. The check
        // then says in one box what it learned; the shared box of an unknown
        // outcome would say the opposite of a created order.
        call.unknownSaidByCaller = true;
        // The body and the time are copied as they were when this create was sent, so the check
        // compares the service's order with what really went out and not with the form's later
        // content.
        call.onUnknown
            = [this, sent = SentCreate { body, m_createSentAt }, copySource] { checkLostCreate(sent, copySource); };
    }
    if (edit) {
        // The order may be saved: the form keeps what was typed, and the
        // order list shows what the service holds.
        call.onUnknown = [this] {
            // Nothing is closed, so the user can confirm again. An update names its order by
            // "_id", so repeating it writes the same order and does not make another.
            finishSubmission();
            label_msg->setText(QStringLiteral("保存结果未知，请刷新订单列表查看"));
            allOrderForm::reloadIfCreated();
        };
    }
    call.body = body;
    Service::send(std::move(call));
    return true;
}

// Runs after a create is known to have succeeded, either from its reply or from the search after a
// lost answer. From then on nothing may report the order as failed: trouble with the picture is
// told in a separate box, and the steps after it still run. The values shown and passed on come
// from the reply, since the form is emptied along the way.
void newOrderForm::onOrderCreated(const QJsonObject &reply, const QString &copySource, bool foundAfterLoss)
{
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString newId = JsonValue::string(data.value(QLatin1String("_id")));
    const QString style = JsonValue::string(data.value(QLatin1String("style")));
    const QString number = JsonValue::string(data.value(QLatin1String("id")));
    const QString num = JsonValue::string(data.value(QLatin1String("num")));
    const QString content = JsonValue::string(data.value(QLatin1String("content")));
    const QPointer<newOrderForm> self(this);

    const QString pending = m_hasPendingPicture ? m_pendingPicturePath : QString();
    if ((!pending.isEmpty() || !copySource.isEmpty()) && !storeConfig().isUsable()) {
        MessageBoxStyle::information(
            this, QStringLiteral("温馨提示"), QStringLiteral("订单已创建，但") + kStoreNotSetUp);
        if (!self)
            return;
    } else if (!pending.isEmpty() || !copySource.isEmpty()) {
        label_msg->setText(QStringLiteral("正在上传图片..."));
        // Covers the download, the upload and the "logo" request as one busy period. It is
        // released before the boxes below, which need the user.
        setBusy(true);
        const LogoSync synced = syncLogoAfterOrderCreated(newId, pending, copySource);
        if (!self)
            return;
        setBusy(false);
        if (synced == LogoSync::NotSet) {
            MessageBoxStyle::information(
                this, QStringLiteral("温馨提示"), QStringLiteral("订单已创建，但图片上传失败，请在编辑订单中重新上传"));
        } else if (synced == LogoSync::UploadUnknown) {
            MessageBoxStyle::information(this, Service::unknownOutcomeTitle(),
                Service::unknownOutcomeFirstLine()
                    + QStringLiteral("\n订单已创建，但订单上还没有图片，请在编辑订单中重新上传。"));
        } else if (synced == LogoSync::MaybeSet) {
            // The editor reads the order from the service: it shows whether
            // the picture is there.
            MessageBoxStyle::information(this, Service::unknownOutcomeTitle(),
                Service::unknownOutcomeFirstLine()
                    + QStringLiteral("\n订单已创建，图片可能已经设置。请在编辑订单中查看，没有图片时再重新上传。"));
        }
    }
    m_hasPendingPicture = false;
    m_pendingPicturePath.clear();

    AddStockNumToFile(newId);
    {
        // Done before the success box, whose text says that the QR code is on the clipboard. The
        // card is needed only for this and is destroyed at the end of the block.
        qrcodeForm card(number);
        card.copyOrderQrToClipboard(number, style, QString());
    }
    // The form is emptied before finishSubmission enables the button again. The other way round,
    // the order just created could be submitted a second time.
    resetForNew();
    label_msg->setText(QStringLiteral("操作完成"));
    finishSubmission();
    const bool copyMode = m_editMode == QLatin1String("add");
    // Only hidden for now: the form is the parent of the box that follows and of the cutting
    // window, so it is closed and deleted at the very end.
    if (copyMode)
        hide();

    QMessageBox box(this);
    box.setTextFormat(Qt::RichText);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(style + QStringLiteral(" 添加成功"));
    box.setText(QStringLiteral("<h3>添加成功，二维码已复制至剪切板，粘贴可发送 </h3>"));
    QString next = QStringLiteral("还需录入裁床扎数据后，员工才能进行扫菲登记");
    if (foundAfterLoss)
        next = QStringLiteral("提交时未收到服务器的确认，核对后确认订单已创建。\n") + next;
    box.setInformativeText(next);
    QPushButton *cut = MessageBoxStyle::addOrangeButton(&box, QStringLiteral("录入裁床"), QMessageBox::ActionRole);
    QPushButton *okButton = MessageBoxStyle::addBlackButton(&box, QStringLiteral("确定"), QMessageBox::RejectRole);
    QPushButton *send = MessageBoxStyle::addOkButton(&box, QStringLiteral("发送二维码"), QMessageBox::AcceptRole);
    box.setDefaultButton(okButton);
    box.setEscapeButton(okButton);
    MessageBoxStyle::execBox(&box);
    if (!self)
        return;
    if (box.clickedButton() == cut) {
        WindowOpener::instance()->openCutting(newId, style, number, num, content, this);
        if (!self)
            return;
    } else if (box.clickedButton() == send) {
        startWeChat(this);
    }

    // Called by name, since only a QWidget pointer is known here. The main window's selectPage
    // must remain invokable with one QString, because a mismatch shows up at run time and not when
    // compiling.
    if (QWidget *main = UserStore::mainWindow())
        QMetaObject::invokeMethod(main, "selectPage", Q_ARG(QString, QStringLiteral("我的订单")));
    if (copyMode) {
        close();
        deleteLater();
    }
}
