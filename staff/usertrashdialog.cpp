/*
 * Builds the dialog that lists deleted staff and leaves the work on them to one DeletedList.
 * userKind() describes the staff case to that list: the request paths, the columns with their
 * record keys, and the prompts. The constructor makes the widgets first, then the list on top of
 * the table, summary label and indicator, then the connections, and starts the first load last.
 * After that the slots only forward to the list, so a change in how members are loaded, restored
 * or deleted belongs there.
 */
#include "usertrashdialog.h"

#include "common/qprocessindicator.h"
#include "net/deletedlist.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

DeletedList::Kind userKind()
{
    DeletedList::Kind k;
    k.listPath = QStringLiteral("/admin/getdeletedusers");
    k.restorePath = QStringLiteral("/admin/restoreuser");
    k.deletePath = QStringLiteral("/admin/harddeleteuser");
    // The keys must match the field names of the records. Two entries carry a fourth field that
    // picks a format, TextList for permissions and Date for deletedAt; the others leave it at its
    // default.
    k.columns = { { QStringLiteral("序号"), 60, QString() }, { QStringLiteral("姓名"), 100, QStringLiteral("name") },
        { QStringLiteral("微信名"), 120, QStringLiteral("wxname") },
        { QStringLiteral("手机号"), 120, QStringLiteral("wxphone") },
        { QStringLiteral("权限"), 200, QStringLiteral("permissions"), DeletedList::TextList },
        { QStringLiteral("删除时间"), 160, QStringLiteral("deletedAt"), DeletedList::Date },
        { QStringLiteral("删除人"), 100, QStringLiteral("deletedBy") } };
    // Both are positions in the column list above, counted from 0: 1 is the "name" column and 2
    // the "wxname" column. Putting a column in front of them means raising both numbers.
    k.nameColumn = 1;
    k.fallbackNameColumn = 2;
    k.restoreEntry = QStringLiteral("恢复员工");
    k.noRestorePrompt = QStringLiteral("请先选择要恢复的员工");
    k.noDeletePrompt = QStringLiteral("请先选择要删除的员工");
    // The %1 is a placeholder for QString::arg() and has to stay when this question or the next
    // one is reworded.
    k.restoreQuestion = QStringLiteral("确定要恢复员工「%1」吗？");
    k.deleteQuestion = QStringLiteral("确定要彻底删除员工「%1」吗？\n\n此操作不可恢复！");
    k.sortable = true;
    return k;
}

} // namespace

UserTrashDialog::UserTrashDialog(QWidget *parent)
    : QDialog(parent)
{
    auto *main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("verticalLayout_main"));
    main->setSpacing(15);
    main->setContentsMargins(20, 20, 20, 20);

    auto *title = new QLabel(QStringLiteral("员工回收站"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333; padding: 10px;"));
    main->addWidget(title);

    auto *subtitle = new QLabel(QStringLiteral("恢复后员工需重新授权才能使用系统"), this);
    subtitle->setObjectName(QStringLiteral("label_subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: #888; padding: 5px; font-size: 12px;"));
    main->addWidget(subtitle);

    auto *group = new QGroupBox(QStringLiteral("已删除员工列表"), this);
    group->setObjectName(QStringLiteral("groupBox_table"));
    // The title is placed in the margin of the box, so the 10px top margin is the room it is drawn
    // in; without it the title would lie over the border.
    group->setStyleSheet(
        QStringLiteral("QGroupBox { font-weight: bold; border: 2px solid #e0e0e0; border-radius: 5px; margin-top: "
                       "10px; padding-top: 10px; }\nQGroupBox::title { subcontrol-origin: margin; "
                       "subcontrol-position: top left; padding: 0 5px; }"));
    auto *tableLayout = new QVBoxLayout(group);
    tableLayout->setObjectName(QStringLiteral("verticalLayout_table"));
    auto *table = new QTableWidget(group);
    table->setObjectName(QStringLiteral("tableWidget"));
    tableLayout->addWidget(table);
    // The stretch of 1 gives the table all spare height, so the labels and the button row keep
    // theirs.
    main->addWidget(group, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_bottom"));
    auto *summary = new QLabel(QStringLiteral("共 0 条记录 | 右键点击可恢复或删除"), this);
    summary->setObjectName(QStringLiteral("label_summary"));
    summary->setStyleSheet(QStringLiteral("font-size: 14px; color: #666; padding: 5px;"));
    bottom->addWidget(summary);
    bottom->addStretch(1);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    for (QPushButton *b : { refresh, close }) {
        b->setMinimumSize(100, 40);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    main->addLayout(bottom);

    setWindowTitle(QStringLiteral("员工回收站"));
    // Changing the flags of a visible window hides it, so this is done here, before the dialog is
    // first shown.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint
        & ~Qt::WindowMaximizeButtonHint);
    resize(1334, 756);
    setMinimumSize(900, 600);

    m_indicator = new QProcessIndicator(this);
    m_indicator->m_type = 2;
    // The indicator floats over the layout and is centred by hand. This has to come after
    // resize(), because it reads the new size: (1334 - 64) / 2 = 635 and (756 - 32) / 2 = 362.
    m_indicator->setGeometry((width() - 64) / 2, (height() - 32) / 2, 64, 32);

    // Needs the table, the label and the indicator to exist already, and has to come before the
    // connections and the load below, since the slots use m_users without checking it.
    m_users = new DeletedList(this, m_indicator, table, summary, userKind());

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &UserTrashDialog::on_pushButton_refresh_clicked);
    // The table emits this signal only while its context menu policy is Qt::CustomContextMenu.
    connect(table, &QWidget::customContextMenuRequested, this, &UserTrashDialog::tableContextMenu);
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &UserTrashDialog::onTableScrolled);

    m_users->load(false);
}

UserTrashDialog::~UserTrashDialog()
{
    // The body runs before the base class deletes the child widgets, so the indicator still exists
    // here.
    m_indicator->stopAnimation();
}

void UserTrashDialog::on_pushButton_refresh_clicked()
{
    m_users->refresh();
}

void UserTrashDialog::tableContextMenu(const QPoint &pos)
{
    m_users->showMenu(pos);
}

void UserTrashDialog::restoreUser()
{
    // No row is passed: which member is meant is left to the list, as it is for hardDelete().
    m_users->restore();
}

void UserTrashDialog::hardDeleteUser()
{
    m_users->hardDelete();
}

void UserTrashDialog::onTableScrolled(int value)
{
    m_users->scrolled(value);
}
