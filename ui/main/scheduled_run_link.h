#pragma once
// The main window's side of a scheduled backup: the countdown that lets the user decide,
// and the run of every project that is due. The main frame calls these for a scheduled
// start (its own, or one handed over by another instance).
//
// Threading: the window thread.

#include "schedule/start_request.h"

class QWidget;

namespace talvo::ui {

class MainFrame;

// Decides whether the scheduled backup of `request` runs now (sets countdownPassed); the
// countdown is owned by `parent`, which may be null before the main window exists.
bool DecideCountdown(StartRequest* request, QWidget* parent);

// Runs the backups due at request.scheduledTime, one after the other.
void RunScheduledBackups(const StartRequest& request, MainFrame* owner, bool normal_view);

}  // namespace talvo::ui
