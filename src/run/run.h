// The run: from the banner to the exit, the end-of-run steps and the
// recompile-and-rerun that an error report may start.
#pragma once

// The whole program: takes no arguments, always ends with exit status 0.
void GrimtokMain();

void ShowBanner();
void CheckOwnConfigPresent();
// TodayDate from the local clock, Today its day number.
void ComputeToday();
void FinishRun();
// Forced recompilation, full scan and end-of-run steps; started only by
// the error report.
void RecompileAndRerun();
