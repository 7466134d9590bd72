#pragma once

// The greeting card shown over the main window right after a login.

#include <QString>
#include <QTime>

class QWidget;

// "早上好，" ... "晚上好，" by the hour of the given time.
QString greetingText(const QTime &time);

// Runs the card modally over parent (the active window when null) and
// returns when the user closes it.
void runLoginSuccessCard(
    const QString &userName, const QString &factoryName, const QString &avatarAddress, QWidget *parent);
