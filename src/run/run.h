// The run: from the banner to the exit.  The run alone decides how a run
// ends: it goes through the sequence once, redoes it once from a
// recompiled store when a report asks for that, erases the store after a
// fatal report, and exits with status 0.
#pragma once

#include "platform/arguments.h"
#include "report/report.h"

// The whole program.  Without arguments it runs and ends with exit status
// 0; -h, --help or -? shows a short usage and --version the version line,
// both with status 0 and nothing else done; any other argument is refused
// in one line with status 2, nothing done.
void GrimtokMain(const ProgramArguments& arguments);
// The same run without the end of the process: a program that runs it in
// a process of its own and then looks at what it did (grimtok-report over
// a file system that keeps every change in memory) goes on afterwards.
void RunGrimtok();

// Everything a run keeps in memory as a process starts with it: the
// run-wide records, the file variables, the tables every part keeps of
// the files it read.  A program that makes several runs in one process
// (grimtok-report) starts each so.
void StartAsAFreshProcess();
// What a run binds before it loads its store: grimtok.trp, grimtok.let and
// grimtok.cfg to their names, the node address and the letter directory
// not set.
void BindRunFiles();

void ShowBanner();
// TodayDate from the local clock, Today its day number.
void ComputeToday();
// The end-of-run steps: the letters of the queue, the flag, the removal of
// due corpses and the store's closing steps.
Outcome FinishRun();
