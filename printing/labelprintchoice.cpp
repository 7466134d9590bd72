/*
 * Asks which bundles to print and remembers the answer separately for each mode. The constructor
 * builds the radio buttons and the range boxes, then restores the last stored choice or falls back
 * to a default for the mode. Nothing the user clicks counts until onStart has checked it: only
 * then are the settings written, m_choice filled and the dialog accepted. The result getters read
 * m_choice rather than the buttons, so until that moment they report no range and no ids.
 */
#include "labelprintchoice.h"

#include "base/settings.h"
#include "common/messageboxstyle.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char kRadioStyle[] = "QRadioButton{font-size:13px;spacing:8px;}"
                           "QRadioButton::indicator{width:16px;height:16px;border-radius:8px;"
                           "border:2px solid #ccc;background:white;}"
                           "QRadioButton::indicator:checked{background:#28B8A1;}";

QPushButton *button(const QString &text, const char *colour, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; padding: 8px "
                                    "20px; border-radius: 4px; }")
                         .arg(QLatin1String(colour)));
    return b;
}

} // namespace

LabelPrintChoiceDialog::LabelPrintChoiceDialog(
    int total, int printed, int unprinted, QStringList checkedIds, QWidget *parent, Mode mode)
    : QDialog(parent)
    , m_mode(mode)
    , m_checkedIds(std::move(checkedIds))
{
    // The mode only changes texts, height, the "unprinted" row, the settings prefix and the
    // default choice; everything else is shared.
    const bool labels = mode == Labels;
    setObjectName(labels ? QStringLiteral("LabelPrintChoiceDialog") : QStringLiteral("CutSheetPrintChoiceDialog"));
    setWindowTitle(labels ? QStringLiteral("选择打印范围") : QStringLiteral("选择打印裁床单范围"));
    setFixedSize(450, labels ? 320 : 300);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *outer = new QVBoxLayout(this);
    auto *stats = new QLabel(labels ? QStringLiteral("<b>打印统计</b><br>总扎数: %1 | 已打印: %2 | 未打印: %3")
                                          .arg(total)
                                          .arg(printed)
                                          .arg(unprinted)
                                    : QStringLiteral("<b>裁床单打印</b><br>总扎数: %1").arg(total),
        this);
    stats->setObjectName(QStringLiteral("label_printStats"));
    stats->setStyleSheet(QStringLiteral("padding: 10px; background: #f5f5f5; border-radius: 4px;"));
    outer->addWidget(stats);

    auto *group = new QGroupBox(QStringLiteral("选择打印范围"), this);
    auto *inner = new QVBoxLayout(group);
    // The four buttons share the group box as parent, which is what makes them mutually exclusive:
    // checking one unchecks the others without a QButtonGroup.
    m_all = new QRadioButton(QStringLiteral("打印全部 (%1 扎)").arg(total), group);
    m_all->setObjectName(QStringLiteral("radioButton_all"));
    m_unprinted = new QRadioButton(QStringLiteral("仅打印未打印的 (%1 扎)").arg(unprinted), group);
    m_unprinted->setObjectName(QStringLiteral("radioButton_unprinted"));
    m_range = new QRadioButton(QStringLiteral("打印指定扎号范围"), group);
    m_range->setObjectName(QStringLiteral("radioButton_range"));
    m_selected = new QRadioButton(QStringLiteral("打印当前页勾选的扎"), group);
    m_selected->setObjectName(QStringLiteral("radioButton_selected"));
    for (QRadioButton *r : { m_all, m_unprinted, m_range, m_selected })
        r->setStyleSheet(QLatin1String(kRadioStyle));

    auto *rangeRow = new QHBoxLayout;
    m_from = new QSpinBox(group);
    m_from->setObjectName(QStringLiteral("spinBox_from"));
    m_to = new QSpinBox(group);
    m_to->setObjectName(QStringLiteral("spinBox_to"));
    for (QSpinBox *s : { m_from, m_to }) {
        // The limits are set before any value, so later setValue calls are clamped to 1..99999.
        // Both boxes start disabled and are enabled only while the range button is checked.
        s->setRange(1, 99999);
        s->setEnabled(false);
    }
    m_from->setValue(1);
    m_to->setValue(100);
    rangeRow->addWidget(new QLabel(QStringLiteral("从扎号:"), group));
    rangeRow->addWidget(m_from);
    rangeRow->addWidget(new QLabel(QStringLiteral("到扎号:"), group));
    rangeRow->addWidget(m_to);
    rangeRow->addStretch();

    inner->addWidget(m_all);
    // In CutSheet mode the button still exists, hidden and outside the layout, so onStart can ask
    // it for its state without a null check.
    if (labels)
        inner->addWidget(m_unprinted);
    else
        m_unprinted->hide();
    inner->addWidget(m_range);
    inner->addLayout(rangeRow);
    inner->addWidget(m_selected);
    outer->addWidget(group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = button(QStringLiteral("取消"), "#909399", QStringLiteral("pushButton_cancel"), this);
    QPushButton *start = button(QStringLiteral("开始打印"), "#28B8A1", QStringLiteral("pushButton_start"), this);
    start->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    outer->addLayout(buttons);

    // Before the choice is restored, so that a restored range enables them.
    const auto setPairEnabled = [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
    };
    // toggled fires both on checking and on unchecking, so leaving the range choice disables the
    // boxes again.
    connect(m_range, &QRadioButton::toggled, this, setPairEnabled);

    const QString stored = GetInidate(key("TYPE"));
    if (stored == QLatin1String("all")) {
        m_all->setChecked(true);
    } else if (stored == QLatin1String("range")) {
        m_range->setChecked(true);
        const QString from = GetInidate(key("FROM"));
        const QString to = GetInidate(key("TO"));
        // A missing number keeps the preset 1 or 100. Stored text that is not a number becomes 0
        // in toInt and is clamped to 1 by the box.
        if (!from.isEmpty())
            m_from->setValue(from.toInt());
        if (!to.isEmpty())
            m_to->setValue(to.toInt());
    } else if (stored == QLatin1String("selected")) {
        // Restored even when no row is checked this time; onStart then refuses it until another
        // choice is made.
        m_selected->setChecked(true);
    } else if (labels) {
        // Reached for a stored "unprinted" as well as for a first start or an unknown value.
        m_unprinted->setChecked(true);
    } else {
        // A cut sheet has no "unprinted" choice, so a missing or unknown value means all bundles.
        m_all->setChecked(true);
    }

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, &LabelPrintChoiceDialog::onStart);
}

// Puts the mode's prefix before the name, so the two uses never overwrite each other: "FROM"
// becomes PRINT/QRCODE_FROM for labels and PRINT/CUTSHEET_FROM for cut sheets.
QString LabelPrintChoiceDialog::key(const char *name) const
{
    return (m_mode == Labels ? QStringLiteral("PRINT/QRCODE_") : QStringLiteral("PRINT/CUTSHEET_"))
        + QLatin1String(name);
}

// Returns 0 for the other choices, a value the box itself cannot hold because its minimum is 1.
int LabelPrintChoiceDialog::bundleStart() const
{
    return m_choice == QLatin1String("range") ? m_from->value() : 0;
}

int LabelPrintChoiceDialog::bundleEnd() const
{
    return m_choice == QLatin1String("range") ? m_to->value() : 0;
}

void LabelPrintChoiceDialog::onStart()
{
    QString choice;
    if (m_all->isChecked())
        choice = QStringLiteral("all");
    else if (m_unprinted->isChecked())
        choice = QStringLiteral("unprinted");
    else if (m_range->isChecked())
        choice = QStringLiteral("range");
    else
        choice = QStringLiteral("selected");

    // Equal ends are allowed: 7 to 7 is a range of one bundle number, while 8 to 7 is refused and
    // the dialog stays open.
    if (choice == QLatin1String("range") && m_from->value() > m_to->value()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("起始扎号不能大于结束扎号"));
        return;
    }
    if (choice == QLatin1String("selected") && m_checkedIds.isEmpty()) {
        MessageBoxStyle::information(this, QStringLiteral("温馨提示"), QStringLiteral("请先勾选要打印的扎"));
        return;
    }
    // Written only after both checks have passed, so a refused or cancelled dialog leaves the
    // remembered choice as it was.
    SetInidate(key("TYPE"), choice);
    // Other choices leave the old range in the settings, but it is read back only when TYPE is
    // "range". After 5 to 20 and then "all", the next dialog shows 1 to 100 again.
    if (choice == QLatin1String("range")) {
        SetInidate(key("FROM"), QString::number(m_from->value()));
        SetInidate(key("TO"), QString::number(m_to->value()));
    }
    // Set before accept, so the getters are already valid when exec returns to the caller.
    m_choice = choice;
    accept();
}
