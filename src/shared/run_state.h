// The run-wide state and the file variables that the run owns.
#pragma once

#include "platform/files.h"
#include "platform/short_str.h"
#include "shared/calendar.h"

// A carried remainder of a statement reader: the text after a line break
// found inside a piece of a line.  Something is carried exactly when pos is
// not 0, also when the text is empty.
struct CarriedLine {
    Str255 text;
    uint8_t pos;
};

struct RunState {
    DayNumber Today;
    CalendarDate TodayDate;
    DayNumber NextSurvey;
    bool FullRescanDue = true;
    bool RunFromStore;
    int32_t TosserConfigTime;
    Str255 TosserConfigPath;
    int32_t DayRuleCount;
    int32_t TosserIncludeCount;
    int32_t DaysCount;
    int32_t EverCount;
    int32_t KillCount;
    Str255 NodeAddress;
    bool LettersMade;
    bool TooManyLetters;
    bool ErrorsToLog;  // reports go to the log too; off once the log cannot be opened
    bool LogStarted;
    CarriedLine ConfigCarry;
    CarriedLine WorkCarry;
    IoResult LastIOResult;  // results taken only to clear them
    // The reader of the echo processor's configuration.
    bool FullRead;
    bool FirstAddressPending;
    // The letter writer.
    ShortStr<8> LetterBaseName;
    int32_t LastMessageNumber;
    int32_t LastSerialLow;
    int32_t LastSerialHigh;
};

extern RunState Run;

// Text files of the run: grimtok.cfg, ventrix.cfg and a general-purpose one.
// WorkText is borrowed by one task at a time, which opens and closes it:
// the checks of the letter directory and the flag, an area list file, the
// store check's look at the list and include files, an include file of
// ventrix.cfg being read (with WorkCarry), the flag made at the end.
extern TextFile OwnConfigText;
extern TextFile TosserConfigText;
extern TextFile WorkText;
// grimtok.trp and grimtok.let.
extern RecordFile CorpseListFile;
extern RecordFile LetterQueueFile;

// The run-wide records as a process starts with them, the pending result
// cleared, and the run's file variables holding no file (without closing
// what they held: the process before let go of it).
void ResetRunState();

// Takes the pending result only to clear it.
inline void DiscardIoResult() { Run.LastIOResult = TakeIoResult(); }
