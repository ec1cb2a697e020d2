// The run: from the banner to the exit.  The run alone decides how a run
// ends: it goes through the sequence once, redoes it once from a
// recompiled store when a report asks for that, erases the store after a
// fatal report, and exits with status 0.
#pragma once

#include "report/report.h"

// The whole program: takes no arguments, always ends with exit status 0.
void GrimtokMain();
// The same run without the end of the process: a program that runs it in
// a process of its own and then looks at what it did (grimtok-report over
// a file system that keeps every change in memory) goes on afterwards.
void RunGrimtok();

void ShowBanner();
// TodayDate from the local clock, Today its day number.
void ComputeToday();
// The end-of-run steps: the letters of the queue, the flag, the removal of
// due corpses and the store's closing steps.
Outcome FinishRun();
