// The settings of grimtok.cfg as the run uses them: one of the two records
// every part of a run reads.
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
