/*
 * Builds a small modal form for one of two kinds of input and formats the answer as search text.
 * The constructor settles the mode first, creates only that mode's editors and then adds the
 * shared buttons. resultText reads the editors directly, so it works as long as the dialog exists
 * and must follow the same mode.
 */
#include "searchinputdialog.h"

#include "base/clock.h"
#include "calendarstyle.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The # selectors match object names set in the code below; renaming a widget there drops its
// styling here.
const char dialogStyleSheet[] = R"(
QDialog { background: #ffffff; border: 1px solid #e0e0e0; border-radius: 12px; }
QLabel#titleLabel { font-size: 18px; font-weight: bold; color: #333333; margin-bottom: 10px; }
QSpinBox, QDateEdit, QLineEdit {
    border: 1px solid #dcdcdc; border-radius: 6px; padding: 5px 10px; font-size: 14px;
    background: #f9f9f9; selection-background-color: #28b8a1;
}
QSpinBox:focus, QDateEdit:focus, QLineEdit:focus { border: 1px solid #28b8a1; background: #ffffff; }
QPushButton#btnOk {
    background: #28b8a1; color: white; border: none; border-radius: 6px; padding: 0 20px;
    font-size: 14px; font-weight: bold;
}
QPushButton#btnOk:hover { background: #239688; }
QPushButton#btnOk:pressed { background: #1d7a6e; }
QPushButton#btnCancel {
    background: #f5f5f5; color: #666666; border: 1px solid #e0e0e0; border-radius: 6px; padding: 0 20px;
    font-size: 14px;
}
QPushButton#btnCancel:hover { background: #eeeeee; color: #333333; }
)";

QLabel *titleLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("titleLabel"));
    return label;
}

QDateEdit *dateEdit(const QDate &date)
{
    auto *edit = new QDateEdit(date);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    CalendarStyle::apply(edit);
    edit->setFixedHeight(40);
    return edit;
}

} // namespace

// Any mode but BundleNumber is stored as DateRange, so m_mode always tells which editor pointers
// are set; the others stay null.
SearchInputDialog::SearchInputDialog(int mode, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode == BundleNumber ? BundleNumber : DateRange)
{
    setWindowTitle(QStringLiteral("快捷输入"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(30, 30, 30, 30);
    if (m_mode == BundleNumber)
        setupBundleInput(layout);
    else
        setupDateRange(layout);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(15);
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("btnOk"));
    for (QPushButton *button : { cancel, ok }) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(36);
        buttons->addWidget(button);
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Return after typing the value confirms it.
    ok->setDefault(true);
    // The buttons were created without a parent; adding their row to the dialog's layout makes the
    // dialog own them.
    layout->addLayout(buttons);

    setStyleSheet(QString::fromUtf8(dialogStyleSheet));
}

void SearchInputDialog::setupBundleInput(QVBoxLayout *layout)
{
    layout->addWidget(titleLabel(QStringLiteral("请输入扎号")));
    m_bundleEdit = new QLineEdit;
    m_bundleEdit->setObjectName(QStringLiteral("bundleEdit"));
    m_bundleEdit->setPlaceholderText(QStringLiteral("例如: 5"));
    m_bundleEdit->setFixedHeight(40);
    layout->addWidget(m_bundleEdit);
    // Comes after addWidget, which has made the edit a child of the dialog: the focus asked for
    // while hidden is then kept for the dialog and takes effect when it is shown.
    m_bundleEdit->setFocus();
}

void SearchInputDialog::setupDateRange(QVBoxLayout *layout)
{
    layout->addWidget(titleLabel(QStringLiteral("请选择日期范围")));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QDate today = Clock::today();
    // addMonths keeps to valid dates: from 31 March one month back gives the last day of February.
    m_startDate = dateEdit(today.addMonths(-1));
    m_startDate->setObjectName(QStringLiteral("startDate"));
    auto *to = new QLabel(QStringLiteral("至"));
    to->setAlignment(Qt::AlignCenter);
    to->setStyleSheet(QStringLiteral("color: #666; font-size: 14px;"));
    m_endDate = dateEdit(today);
    m_endDate->setObjectName(QStringLiteral("endDate"));
    row->addWidget(m_startDate);
    row->addWidget(to);
    row->addWidget(m_endDate);
    // Until this call the date editors and the label have no parent; joining the outer layout
    // hands them to the dialog.
    layout->addLayout(row);
}

// Dereferences only the editors of the current mode. An input of " 5 " gives "@5" and an empty one
// gives "@" alone; nothing checks that the bundle text is a number or that the start lies before
// the end.
QString SearchInputDialog::resultText() const
{
    if (m_mode == BundleNumber)
        return QStringLiteral("@%1").arg(m_bundleEdit->text().trimmed());
    return QStringLiteral("%1@%2").arg(m_startDate->date().toString(QStringLiteral("yyyy-MM-dd")),
        m_endDate->date().toString(QStringLiteral("yyyy-MM-dd")));
}
