#pragma once

class QWidget;

// Brings a top-level window to the front, active and maximised.
void showActiveMaximized(QWidget *window);
