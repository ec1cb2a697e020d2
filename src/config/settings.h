// The settings of grimtok.cfg as the run uses them.
#pragma once

#include "platform/cp866.h"
#include "platform/short_str.h"

// The scanner's answer for an over-long word, and the mark of a string
// setting (and of the node address) that is not set: one NUL character.
inline constexpr ShortStr<1> WordTooLong = {1, {0}};

template <unsigned N>
inline bool IsWordTooLong(const ShortStr<N>& s) { return s.len == 1 && s.ch[0] == 0; }

struct RunSettings {
    Str255 Path;
    int32_t AllDay = 50;
    int32_t HowMany = 0;
    bool MakePkt = false;
    Str255 LogFile;
    Str255 WherePut;
    Str255 SetFlag;
    bool SetFlagGiven = false;
};

extern RunSettings Settings;

// Resets every setting to its default: strings not set, the log
// grimtok.log, ALLDAY 50, HOWMANY 0, stored messages.
void ResetSettings();

// Run.TosserConfigPath: ventrix.cfg in the PATH directory.
void LocateTosserConfig();

// A letter is written whole under this name in the letter directory, then
// given its own name in one step.  Mail software takes it for no letter.
// The check of the letter directory at the start of every run makes and
// erases a file of this name, so one that a crash left goes then.
inline constexpr const auto& UnfinishedLetterName = "grimtok.tmp"_cp;

// Whether the letter directory takes a new file: WHEREPUT\grimtok.tmp is
// created new (through WorkText), closed and erased.  False when it cannot
// be created, its result taken; the result of the close and the erasure is
// left pending.
bool LetterDirectoryTakesFiles();
