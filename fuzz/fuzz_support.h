// What the fuzz targets share: the in-memory file system every input runs
// on, the run's records set back between inputs, the parts of an input,
// and the check that stops the fuzzer when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/short_str.h"
#include "support/memory_os.h"
#include "support/short_strings.h"

namespace grimtok_fuzz {

// The backend of every input, installed at the first use.
grimtok_test::MemoryOs& Memory();

// An empty file system, the run's records and file variables as at the
// start of a run, nothing pending, today's date from the still clock and
// the log grimtok.log.
void StartInput();

// The five store files, created empty as a run that compiles grimtok.cfg
// creates them.
void CreateEmptyStore();

// The input cut at each line "=====" (the line ends are part of the
// marker: LF or CR LF on both sides): the first part is the main file, the
// others further files.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size);

// Stops the fuzzer with a message when an invariant does not hold; the
// detail, a callable giving a string, is made only then.
[[noreturn]] void Fail(const char* what, const std::string& detail);
inline void Check(bool holds, const char* what) {
    if (!holds) Fail(what, std::string());
}
template <typename F>
inline void Check(bool holds, const char* what, F&& detail) {
    if (!holds) Fail(what, detail());
}

using grimtok_test::S;  // cut at 255 bytes
using grimtok_test::T;

// Printable form of bytes for messages.
std::string Show(const std::string& bytes);

}  // namespace grimtok_fuzz
