#pragma once

// Walks the step guide a window shows over `host`: waits for it, reads each
// step's title, text and placement while pressing "下一步", ticks "不再提示"
// on the last step and presses "完成". The caller compares the steps and the
// settings key, and what each step's pointer touches.

#include "common/stepguidewidget.h"
#include "testhelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

struct StepGuideWalk
{
    QStringList titles;
    QStringList texts;
    QList<bool> below; // per step: the bubble stands below its target
    QStringList pointed; // per step: the control the pointer touches (pointedControlName)
    bool finished = false; // the guide closed itself after "完成"
};

inline StepGuideWidget *findStepGuide(QWidget *host)
{
    return host ? host->findChild<StepGuideWidget *>() : nullptr;
}

// The name a user reads on the control at `at` in `host`: a button's
// text, a group's title, else its object name; empty where the pointer
// touches no control.
inline QString controlNameAt(QWidget *host, const QPoint &at)
{
    for (QWidget *w = host->childAt(at); w && w != host; w = w->parentWidget()) {
        if (qobject_cast<StepGuideWidget *>(w))
            return QString();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            return button->text();
        if (auto *group = qobject_cast<QGroupBox *>(w))
            return group->title();
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
            || qobject_cast<QAbstractItemView *>(w))
            return w->objectName();
    }
    return QString();
}

// The control the guide's pointer shows: the first one met going on from
// the tip of the pointer, past the gap the guide leaves before its target.
inline QString pointedControlName(StepGuideWidget *guide, QWidget *host)
{
    const QPoint tip = guide->arrowTip();
    const int away = guide->arrowIsAtBottom() ? 1 : -1;
    // The tip stands one or two pixels out of the bubble.
    for (int d = StepGuideWidget::gapToTarget - 1; d <= StepGuideWidget::gapToTarget + 16; ++d) {
        const QString name = controlNameAt(host, tip + QPoint(0, away * d));
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

inline StepGuideWalk walkStepGuide(QWidget *host, int timeoutMs = 30000)
{
    StepGuideWalk walk;
    if (!QTest::qWaitFor([&] { return findStepGuide(host) && findStepGuide(host)->isVisible(); }, timeoutMs))
        return walk;
    QPointer<StepGuideWidget> guide = findStepGuide(host);
    auto *title = guide->findChild<QLabel *>(QStringLiteral("stepGuideTitle"));
    auto *text = guide->findChild<QLabel *>(QStringLiteral("stepGuideText"));
    auto *next = guide->findChild<QPushButton *>(QStringLiteral("stepGuideNext"));
    auto *never = guide->findChild<QCheckBox *>(QStringLiteral("stepGuideDontShowAgain"));
    if (!title || !text || !next || !never)
        return walk;
    for (int i = 0; i < 20 && guide; ++i) {
        // Each step is read as shown and laid out on its control: a guide
        // a reply shows comes up while the layouts that reply asked for are
        // still to run, and the bubble follows its control only once they
        // have moved it.
        TestHelpers::drainEvents();
        if (!guide)
            break;
        walk.titles << title->text();
        walk.texts << text->text();
        walk.below << !guide->arrowIsAtBottom();
        walk.pointed << pointedControlName(guide, host);
        // A window busy with its first load takes no clicks yet.
        if (!QTest::qWaitFor([&] { return !guide || next->isEnabled(); }, timeoutMs))
            return walk;
        const bool last = next->text() == QStringLiteral("完成");
        if (last)
            never->setChecked(true);
        next->click();
        if (last)
            break;
    }
    walk.finished = QTest::qWaitFor([&] { return guide.isNull(); }, timeoutMs);
    return walk;
}
