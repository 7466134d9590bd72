#pragma once

// Answers a modal window that a click is about to open with exec(), the one
// way tests do it. Every pending answer is owned here, never a loose timer:
// it answers only inside the test function (and data row) that asked for it,
// and gives up after a deadline, so a test that failed before its dialog
// came up never answers the next test's dialog.
//
//     onNextModal<gyDialog>([](gyDialog *d) { d->accept(); });
//     form.on_pushButton_cpgf_add_clicked(); // runs exec()

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ModalAnswerer {

constexpr int kDeadlineMs = 30000;

// Runs `act` on the first active modal widget that `match` accepts.
void onNext(std::function<bool(QWidget *)> match, std::function<void(QWidget *)> act, int deadlineMs = kDeadlineMs);
// Answers not yet given.
int pending();
// Drops every pending answer (also done on its own when the test function
// that asked for it has ended).
void cancelAll();

} // namespace ModalAnswerer

// Runs `act` on the next modal dialog of type T once it is up.
template <typename T> void onNextModal(std::function<void(T *)> act, int deadlineMs = ModalAnswerer::kDeadlineMs)
{
    ModalAnswerer::onNext([](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
        [act](QWidget *w) { act(qobject_cast<T *>(w)); }, deadlineMs);
}

// As onNextModal; a dialog `act` left up (a failed check inside it returns
// early) is rejected, so its exec() never hangs the test.
template <typename T> void onNextModalClosed(std::function<void(T *)> act, int deadlineMs = ModalAnswerer::kDeadlineMs)
{
    onNextModal<T>(
        [act](T *dialog) {
            QPointer<T> guard(dialog);
            act(dialog);
            if (guard && guard->isVisible())
                guard->reject();
        },
        deadlineMs);
}
