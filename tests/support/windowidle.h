#pragma once

class QWidget;

// Waits until the window has left the busy state (its restore action enabled, the busy bar hidden)
// and every child process it started has ended. False when that takes longer than the timeout.
bool waitForWindowIdle(QWidget* window, int timeoutMs = 110000);
