// File, text, clock and console services, the one include of their users.
// A failing file operation does not report: it leaves a pending result that
// the caller takes at fixed points (io_result.h).  Record files hold
// fixed-size records (record_files.h); text files are read and written in
// sequence with the 0x1A end-of-file mark honoured (text_files.h); names
// and their directory entries (names.h); times, the clock, the lock and
// the process (system.h).
#pragma once

#include "platform/io_result.h"
#include "platform/names.h"
#include "platform/record_files.h"
#include "platform/system.h"
#include "platform/text_files.h"
