#pragma once

// Walks the step guide a window shows over `host`: waits for it, reads each
// step's title, text and placement while pressing "下一步", ticks "不再提示"
// on the last step and presses "完成". The caller compares the steps and the
// settings key.

#include "common/stepguidewidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

struct StepGuideWalk
{
    QStringList titles;
    QStringList texts;
    QList<bool> below; // per step: the bubble stands below its target
    bool finished = false; // the guide closed itself after "完成"
};

inline StepGuideWidget *findStepGuide(QWidget *host)
{
    return host ? host->findChild<StepGuideWidget *>() : nullptr;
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
        walk.titles << title->text();
        walk.texts << text->text();
        walk.below << !guide->arrowIsAtBottom();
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
