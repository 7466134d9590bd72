/*
 * Lays out one check box per entry of kBoxes and ties it to the settings key at the same position
 * in zgyColumnKeys. Toggles are written straight to the settings, and the constructor ends by
 * ticking the boxes from the stored values.
 */
#include "selectzgyitemshow.h"

#include "zgycolumns.h"

#include "base/settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

struct Box
{
    const char *objectName;
    const char *text;
};

// Columns 1 to 17, in order.
const Box kBoxes[] = {
    { "checkBox_showDate", "登记时间" },
    { "checkBox_showStyle", "款式名称" },
    { "checkBox_showId", "订单编号" },
    { "checkBox_batch", "床号批次" },
    { "checkBox_showMeasure", "计量方式" },
    { "checkBox_showWork", "登记员工" },
    { "checkBox_showGyName", "工艺分类" },
    { "checkBox_showZgyName", "工序名称" },
    { "checkBox_showBundle", "扎号显示" },
    { "checkBox_showSize", "尺码显示" },
    { "checkBox_colour", "颜色显示" },
    { "checkBox_showPrice", "单价显示" },
    { "checkBox_showNum", "数量显示" },
    { "checkBox_showDuration", "时长显示" },
    { "checkBox_showWage", "时薪显示" },
    { "checkBox_showSumup", "小结显示" },
    { "checkBox_desc", "备注显示" },
};

} // namespace

selectZgyItemShow::selectZgyItemShow(QWidget *parent)
    : QDialog(parent)
{
    resize(360, 480);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("选择要显示的列"), this);
    outer->addWidget(group);
    auto *columns = new QHBoxLayout(group);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // Keys and boxes are paired by position alone, so the list needs at least as many keys as
    // kBoxes has entries, in the same order; at() does not accept an index past the end.
    const QStringList keys = zgyColumnKeys();
    int i = 0;
    for (const Box &b : kBoxes) {
        auto *box = new QCheckBox(QString::fromUtf8(b.text), group);
        // Indices 0 to 9 go to the left column, the remaining seven to the right.
        box->setObjectName(QLatin1String(b.objectName));
        (i < 10 ? left : right)->addWidget(box);
        const QString key = keys.at(i);
        // The key is captured by value because the local string ends with each pass of the loop,
        // while the handler lives as long as the box.
        connect(box, &QCheckBox::toggled, this,
            [key](bool on) { SetInidate(key, on ? QStringLiteral("1") : QStringLiteral("0")); });
        m_boxes << box;
        ++i;
    }
    left->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setWindowTitle(QStringLiteral("显示设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    // The handlers are already connected, so ticking a box here also stores "1" under its key.
    // Boxes start unticked, so the others emit nothing and their keys stay as they were.
    for (int k = 0; k < m_boxes.size(); ++k) {
        if (zgyChooserTickedFor(GetInidate(keys.at(k))))
            m_boxes.at(k)->setChecked(true);
    }
}
