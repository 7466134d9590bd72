/*
 * Builds the small modal dialogs around bundle changes and turns each answer into a return value,
 * an out-parameter or a signal; no request is sent from here. The helpers in the unnamed namespace
 * give the dialogs the same window setup, buttons and wrapped labels. The four functions put a
 * QDialog on the stack, run exec() and read the choice back before the dialog goes out of scope.
 * The detail dialog is a class instead: it shows one record and passes three of its buttons on as
 * signals, so its opener decides what they do.
 */
#include "bundledialogs.h"

#include "addcutdialog.h"
#include "base/settings.h"
#include "common/presetlist.h"
#include "net/service.h"
#include "records/jsonvalue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char *kLabelStyle = "QLabel { font-size: 14px; color: #333; line-height: 1.5; padding: 10px; }";
// The single %1 is the background colour and is filled in by buttonStyle, so a template change has
// to keep exactly that placeholder.
const char *kButtonBase = "QPushButton { background-color: %1; color: white; border: none; padding: 8px 16px;"
                          " border-radius: 4px; font-size: 14px; }";

// Puts the colour into the template and, if hover is not null, appends a second rule for the
// pointer state. With "#909399" and "#767A82" the button is the first colour and turns to the
// second under the pointer; with a null hover the rule is left out and the colour never changes.
QString buttonStyle(const char *colour, const char *hover)
{
    QString s = QString::fromLatin1(kButtonBase).arg(QLatin1String(colour));
    if (hover)
        s += QStringLiteral(" QPushButton:hover { background-color: %1; }").arg(QLatin1String(hover));
    return s;
}

QString grey(bool hover = true)
{
    return buttonStyle("#909399", hover ? "#767A82" : nullptr);
}
QString teal(bool hover = true)
{
    return buttonStyle("#28B8A1", hover ? "#239688" : nullptr);
}
QString orange(bool hover = true)
{
    return buttonStyle("#ed7b2f", hover ? "#ea6550" : nullptr);
}

// Common window setup, to be called before the dialog is shown. A width above 0 fixes both
// dimensions; a width of 0 ignores h as well and leaves the size to the layout, which is how
// batchResult stays resizable.
void prepare(QDialog *d, const QString &title, int w, int h)
{
    // Only the help button's bit is cleared, so the other flags QDialog chose for itself stay.
    // Changing flags hides a window that is already visible, hence the place before exec().
    d->setWindowFlags(d->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->setWindowTitle(title);
    d->setModal(true);
    if (w > 0)
        d->setFixedSize(w, h);
}

// Creates a button as a child of the dialog, which therefore owns it. Auto-default is switched off
// because a push button in a QDialog has it on by default, and Enter typed in a field would then
// press one of the buttons, for example confirming a half-typed batch value.
QPushButton *button(QDialog *d, const QString &text, const QString &style)
{
    auto *b = new QPushButton(text, d);
    b->setStyleSheet(style);
    b->setAutoDefault(false);
    return b;
}

// Makes a wrapping label whose text format is left on Qt's automatic detection. Callers that show
// bundle data or service text set PlainText or RichText themselves, so that the content cannot
// decide how it is rendered.
QLabel *wrapped(QDialog *d, const QString &text)
{
    auto *l = new QLabel(text, d);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(QString::fromLatin1(kLabelStyle));
    return l;
}

} // namespace

namespace BundleDialogs {

// Each button stores its code in result and then ends the dialog. count appears only in the batch
// wording and is ignored for a single bundle. The codes are not those of quantityDecrease: here 0
// means delete without touching registrations, there it means cancelled.
int deleteChoice(QWidget *parent, bool isBatch, int count)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("deleteChoiceDialog"));
    prepare(&d, isBatch ? QStringLiteral("批量删除确认") : QStringLiteral("删除确认"), 500, 200);
    auto *v = new QVBoxLayout(&d);
    const QString tail
        = QStringLiteral("\n\n删除并更新登记：同步减少整单登记至不超过订单总裁数。\n只删除扎：仅删除扎，不影响登记。");
    v->addWidget(wrapped(&d,
        (isBatch ? QStringLiteral("选中 %1 扎，删除后无法找回。").arg(count) : QStringLiteral("删除该扎后无法找回。"))
            + tail));
    auto *row = new QHBoxLayout;
    // Starts as the cancel code because Escape and the title bar's close button run none of the
    // lambdas below; without this value they would look like a choice.
    int result = -1;
    QPushButton *sync = button(&d, QStringLiteral("删除并更新登记"), teal());
    QPushButton *only = button(&d, QStringLiteral("只删除扎"), orange());
    QPushButton *cancel = button(&d, QStringLiteral("取消"), grey());
    // Capturing locals by reference works here because exec() blocks in this function, so result
    // and d outlive each click.
    QObject::connect(sync, &QPushButton::clicked, &d, [&] {
        result = 1;
        d.accept();
    });
    QObject::connect(only, &QPushButton::clicked, &d, [&] {
        result = 0;
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, [&] {
        result = -1;
        d.reject();
    });
    row->addWidget(sync);
    row->addWidget(only);
    row->addWidget(cancel);
    v->addLayout(row);
    d.exec();
    return result;
}

// Asks what to do with registrations once a quantity goes down. It does not compare the two
// quantities, so the caller decides when the question applies. The hover argument only switches
// the buttons' pointer colour.
int quantityDecrease(QWidget *parent, const QString &bundle, qint64 oldQty, qint64 newQty, bool hover)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("quantityDecreaseDialog"));
    prepare(&d, QStringLiteral("检测到 第%1扎 数量减小").arg(bundle), 600, 250);
    auto *v = new QVBoxLayout(&d);
    // The text is HTML, so the bundle number is escaped first; a "<" in it would otherwise be
    // taken as a tag. Each arg() call replaces every occurrence of its marker, which is why %1 and
    // %3 may appear twice: bundle 7 going from 100 to 90 shows 7 and 90 in both bold sentences.
    QLabel *label = wrapped(&d,
        QStringLiteral(
            "<b>第%1扎 数量从 %2 减少至 %3</b><br><br>更改后是否同步该扎已登记的工序？且整单登记的工序则减少至不"
            "超过订单总裁数？<br><br><b>同步登记后：所有 第%1扎 已登记的工序数量也会减少至 %3</b>")
            .arg(bundle.toHtmlEscaped())
            .arg(oldQty)
            .arg(newQty));
    label->setObjectName(QStringLiteral("label_question"));
    label->setTextFormat(Qt::RichText);
    v->addWidget(label);
    int choice = 0;
    auto *row = new QHBoxLayout;
    QPushButton *cancel = button(&d, QStringLiteral("取消"), grey(hover));
    QPushButton *sync = button(&d, QStringLiteral("更新扎信息且同步登记"), teal(hover));
    QPushButton *only = button(&d, QStringLiteral("只更新扎信息"), orange(hover));
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(sync, &QPushButton::clicked, &d, [&] {
        choice = 1;
        d.accept();
    });
    QObject::connect(only, &QPushButton::clicked, &d, [&] {
        choice = 2;
        d.accept();
    });
    row->addWidget(cancel);
    row->addWidget(sync);
    row->addWidget(only);
    v->addLayout(row);
    // The choice counts only if the dialog was accepted; cancel, Escape and the close button all
    // end in a rejection and give 0.
    return d.exec() == QDialog::Accepted ? choice : 0;
}

// The key selects the editor: "num" gets a spin box with a check box, "size" and "colour" an
// editable preset list, and other keys a plain line edit. Exactly one of spin, combo and edit is
// set, and the end of the function reads the value from that one. Both out-pointers must be valid;
// on cancel neither is written, so the caller's old values remain.
bool batchValue(QWidget *parent, const QString &key, const QString &label, int count, QString *value, bool *sync)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("batchValueDialog"));
    prepare(&d, QStringLiteral("批量修改%1").arg(label), 440, 230);
    auto *v = new QVBoxLayout(&d);
    auto *caption = new QLabel(QStringLiteral("将选中的 %1 扎 %2 统一修改为：").arg(count).arg(label), &d);
    caption->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #333; padding: 6px; }"));
    v->addWidget(caption);
    QSpinBox *spin = nullptr;
    QCheckBox *check = nullptr;
    QComboBox *combo = nullptr;
    QLineEdit *edit = nullptr;
    if (key == QLatin1String("num")) {
        spin = new QSpinBox(&d);
        // The range keeps zero and negative quantities out, so a confirmed "num" is a whole number
        // from 1 to 999999.
        spin->setRange(1, 999999);
        spin->setValue(1);
        spin->setStyleSheet(QStringLiteral("QSpinBox { font-size: 14px; padding: 6px; }"));
        v->addWidget(spin);
        check = new QCheckBox(QStringLiteral("数量减少时，同步减少已登记工序（不超过订单总裁数）"), &d);
        check->setChecked(true);
        check->setStyleSheet(QStringLiteral("QCheckBox { font-size: 13px; color: #555; padding: 4px; }"));
        v->addWidget(check);
    } else if (key == QLatin1String("size") || key == QLatin1String("colour")) {
        combo = new QComboBox(&d);
        combo->setEditable(true);
        // Without NoInsert, pressing Enter in the editable box would add the typed text to the
        // list. A typed value need not be one of the presets.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setStyleSheet(QStringLiteral("QComboBox { font-size: 14px; padding: 6px; }"));
        combo->addItems(PresetList::read(
            key == QLatin1String("size") ? QStringLiteral("PRESET/SIZE") : QStringLiteral("PRESET/COLOUR"), QString(),
            Qt::SkipEmptyParts));
        // Adding items to an empty combo box selects the first one. Clearing the text keeps that
        // preset from being applied to all selected bundles by an unthinking click on confirm; an
        // untouched box returns an empty string, which the caller has to deal with.
        combo->setCurrentText(QString());
        v->addWidget(combo);
    } else {
        edit = new QLineEdit(&d);
        edit->setPlaceholderText(QStringLiteral("请输入新的%1").arg(label));
        edit->setStyleSheet(
            QStringLiteral("QLineEdit { font-size: 14px; padding: 6px; border: 1px solid #ddd; border-radius: 4px; }"));
        v->addWidget(edit);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *ok = button(&d, QStringLiteral("确定"), teal());
    QPushButton *cancel = button(&d, QStringLiteral("取消"), grey());
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
    // Returning here on cancel leaves *value and *sync untouched.
    if (d.exec() != QDialog::Accepted)
        return false;
    // The editors are children of d and still exist after exec(), so they can be read until the
    // function returns. *sync comes out false for keys other than "num", since those have no check
    // box.
    if (spin)
        *value = QString::number(spin->value());
    else if (combo)
        *value = combo->currentText().trimmed();
    else
        *value = edit->text().trimmed();
    *sync = check && check->isChecked();
    d.hide();
    return true;
}

// Shows the counts of a finished batch run and its lines in a scrolling box. The numbers are taken
// as given and not checked against the number of lines. For 5, 1 and 2 unknown the summary reads
// "成功 5 扎，失败 1 扎，结果未知 2 扎"; with no unknown bundles the last part and the note below it are both
// left out.
void batchResult(
    QWidget *parent, const QString &title, int succeeded, int failed, const QStringList &lines, int unknown)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("batchResultDialog"));
    prepare(&d, title, 0, 0);
    auto *v = new QVBoxLayout(&d);
    QString counts = QStringLiteral("成功 %1 扎，失败 %2 扎").arg(succeeded).arg(failed);
    if (unknown > 0)
        counts += QStringLiteral("，结果未知 %1 扎").arg(unknown);
    QLabel *summary = wrapped(&d, counts);
    summary->setObjectName(QStringLiteral("label_summary"));
    summary->setTextFormat(Qt::PlainText);
    v->addWidget(summary);
    if (unknown > 0) {
        QLabel *note = wrapped(&d, Service::unknownOutcomeLine());
        note->setObjectName(QStringLiteral("label_unknown"));
        note->setTextFormat(Qt::PlainText);
        v->addWidget(note);
    }
    auto *box = new QPlainTextEdit(&d);
    box->setObjectName(QStringLiteral("plainTextEdit_lines"));
    box->setReadOnly(true);
    // prepare was given no size, so this minimum is what keeps the dialog large enough to read;
    // the box can grow beyond it.
    box->setMinimumSize(520, 320);
    box->setPlainText(lines.join(QLatin1Char('\n')));
    v->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *close = button(&d, QStringLiteral("关闭"), grey());
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::accept);
    row->addWidget(close);
    v->addLayout(row);
    d.exec();
}

} // namespace BundleDialogs

// Keeps its own copy of the record, which record() hands to the opener when one of the signals
// arrives. The labels are filled once, here, so a changed bundle needs a new dialog to be seen.
bundleDetailDialog::bundleDetailDialog(const QJsonObject &record, QWidget *parent)
    : QDialog(parent)
    , m_record(record)
{
    setObjectName(QStringLiteral("bundleDetailDialog"));
    prepare(
        this, QStringLiteral("第 %1 扎 详情").arg(JsonValue::string(record.value(QLatin1String("bundle")))), 400, 360);
    // The selector names this dialog by object name, so the white background does not spread to
    // the child widgets; it stops working if the name set above changes.
    setStyleSheet(QStringLiteral("QDialog#bundleDetailDialog { background: white; }"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(15, 20, 15, 15);
    v->setSpacing(15);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    // Adds one caption-and-value tile to the cards row. The lambda captures locals by reference
    // and so may be used only inside this constructor.
    auto card = [&](const QString &caption, const QString &value, const char *bg, const char *fg, const char *name) {
        auto *f = new QFrame(this);
        // QLabel derives from QFrame, so this rule also reaches the two labels inside the tile and
        // gives them the same background.
        f->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 6px; }").arg(QLatin1String(bg)));
        auto *cv = new QVBoxLayout(f);
        cv->setContentsMargins(0, 10, 0, 10);
        cv->setSpacing(2);
        auto *c = new QLabel(caption, f);
        c->setAlignment(Qt::AlignCenter);
        c->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 12px;"));
        auto *val = new QLabel(value, f);
        val->setObjectName(QLatin1String(name));
        val->setTextFormat(Qt::PlainText);
        val->setAlignment(Qt::AlignCenter);
        val->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(QLatin1String(fg)));
        cv->addWidget(c);
        cv->addWidget(val);
        cards->addWidget(f);
    };
    card(QStringLiteral("扎号"), JsonValue::string(record.value(QLatin1String("bundle"))), "#ECF5FF", "#409EFF",
        "label_bundle");
    card(QStringLiteral("数量"), JsonValue::string(record.value(QLatin1String("num"))), "#F0F9EB", "#67C23A",
        "label_num");
    v->addLayout(cards);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #EBEEF5;"));
    v->addWidget(line);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(20);
    // Puts a caption on the left and its value on the right of one grid cell. The value must
    // already be a child of the dialog; the row layout gets its owner when it is added to the
    // grid.
    auto pair = [&](int r, int c, const QString &caption, QWidget *value) {
        auto *h = new QHBoxLayout;
        auto *l = new QLabel(caption, this);
        l->setStyleSheet(QStringLiteral("color: #909399; font-size: 13px;"));
        h->addWidget(l);
        h->addStretch(1);
        h->addWidget(value);
        grid->addLayout(h, r, c);
    };
    auto valueLabel = [&](const QString &t, const QString &name) {
        auto *l = new QLabel(t, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("color: #606266; font-size: 13px; font-weight: 500;"));
        return l;
    };
    const QString sequence = JsonValue::string(record.value(QLatin1String("sequence")));
    const QJsonValue lossValue = record.value(QStringLiteral("loss"));
    const double loss = lossValue.isString() ? lossValue.toString().toDouble() : lossValue.toDouble();
    pair(0, 0, QStringLiteral("尺码"),
        valueLabel(JsonValue::string(record.value(QLatin1String("size"))), QStringLiteral("label_size")));
    pair(0, 1, QStringLiteral("颜色"),
        valueLabel(JsonValue::string(record.value(QLatin1String("colour"))), QStringLiteral("label_colour")));
    pair(1, 0, QStringLiteral("套序"),
        valueLabel(sequence.isEmpty() ? QStringLiteral("-") : sequence, QStringLiteral("label_sequence")));
    // The 'g' format keeps at most six significant digits and drops trailing zeros, so 2.50 is
    // shown as 2.5.
    pair(1, 1, QStringLiteral("损耗"), valueLabel(QString::number(loss, 'g', 6), QStringLiteral("label_loss")));
    pair(2, 0, QStringLiteral("床号"),
        valueLabel(JsonValue::string(record.value(QLatin1String("batch"))), QStringLiteral("label_batch")));
    pair(2, 1, QStringLiteral("工号"),
        valueLabel(JsonValue::string(record.value(QLatin1String("work"))), QStringLiteral("label_work")));
    pair(3, 0, QStringLiteral("日期"),
        valueLabel(JsonValue::string(record.value(QLatin1String("date"))), QStringLiteral("label_date")));
    // One flag drives the badge's text, its colour and its background, so the three cannot
    // disagree.
    const bool printed = JsonValue::flag(record.value(QStringLiteral("printed")));
    auto *badge = new QLabel(printed ? QStringLiteral("已打印") : QStringLiteral("未打印"), this);
    badge->setObjectName(QStringLiteral("label_printed"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 2px 6px; border-radius: 3px;"
                                        " font-size: 12px; }")
                             .arg(printed ? QStringLiteral("#67C23A") : QStringLiteral("#909399"),
                                 printed ? QStringLiteral("#F0F9EB") : QStringLiteral("#F4F4F5")));
    pair(3, 1, QStringLiteral("状态"), badge);
    v->addLayout(grid);
    v->addStretch(1);

    auto *row = new QHBoxLayout;
    auto *edit = button(this, QStringLiteral("编辑"), teal(false));
    edit->setObjectName(QStringLiteral("pushButton_detailEdit"));
    auto *progress = button(this, QStringLiteral("查看进度"), orange(false));
    progress->setObjectName(QStringLiteral("pushButton_detailProgress"));
    auto *remove = button(this, QStringLiteral("删除"), buttonStyle("#e74c3c", nullptr));
    remove->setObjectName(QStringLiteral("pushButton_detailRemove"));
    auto *close = button(this, QStringLiteral("关闭"), grey(false));
    close->setObjectName(QStringLiteral("pushButton_detailClose"));
    row->addWidget(edit);
    row->addWidget(progress);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(close);
    v->addLayout(row);
    // Only this button ends the dialog from inside. The other three just emit their signal and
    // leave the window open, so closing it, if wanted, is up to the opener.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(edit, &QPushButton::clicked, this, &bundleDetailDialog::editClicked);
    connect(progress, &QPushButton::clicked, this, &bundleDetailDialog::progressClicked);
    connect(remove, &QPushButton::clicked, this, &bundleDetailDialog::removeClicked);
}
