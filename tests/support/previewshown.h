#pragma once

// Acting inside the label preview, which runs its own modal loop: the test
// acts from inside it.

#include "printing/printerform.h"

#include <QPrintPreviewDialog>
#include <QTimer>

#include <functional>

// Runs fn once the form's preview is on screen.
inline void whenPreviewShown(printerform *form, std::function<void(QPrintPreviewDialog *)> fn)
{
    auto *poll = new QTimer(form);
    QObject::connect(poll, &QTimer::timeout, form, [form, poll, fn] {
        QPrintPreviewDialog *preview = form->preview();
        if (!preview || !preview->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        fn(preview);
    });
    poll->start(20);
}
