#pragma once

// Removing registrations of the wage windows (/admin/removezgy), one request
// each, sent together.

#include <QString>
#include <QStringList>

#include <functional>

class QByteArray;
class QWidget;

// The outcome of a removal from its raw reply: 1 done, 0 refused (with the
// reason), -1 unreadable (with the standard text).
int registrationRemovalOutcome(const QByteArray &body, QString *reason);

// Sends one removal per id from `window` (no busy state of its own; the
// caller holds what it wants held). `removed` runs for each registration the
// service confirms; each request counts once, on its final outcome (a reply
// after a time-out still takes its row away). When every request has its
// outcome `done` runs, then a "删除失败" box says what was refused or failed,
// if anything was and the window is still there. Removals whose answers were
// lost are said in one box of their own after that, and `reload` then shows
// what the service holds.
void removeRegistrations(QWidget *window, const QStringList &ids, std::function<void(const QString &id)> removed,
    std::function<void()> done, std::function<void()> reload);
