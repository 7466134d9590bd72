#pragma once

#include <QRect>

class QWidget;

// Brings a top-level window to the front, active and maximised.
void showActiveMaximized(QWidget *window);

// The area a top-level window must fit into: the available area of its
// screen (the primary one before it has one), or the area tests stand in
// (the offscreen platform only offers 800 x 600).
QRect availableScreenArea(const QWidget *widget);
void setScreenAreaForTests(const QRect &area); // a null rect: the real screen again

// Keeps a top-level window within the available screen area, frame
// included: a larger window is made smaller and moved into the area; when
// its content cannot shrink that far, the content goes into a scroll area.
void fitToScreen(QWidget *window);

// From now on every top-level window is fitted when it is shown and when it
// grows (after its data arrived). Called once at start-up.
void fitEveryWindowToScreen();
