// For tests of the Windows backend on this project's host: the kernel32
// file services of the host layer can be made to fail at chosen calls, or
// the process to end at one.
#pragma once

#include <stdint.h>

namespace kernel32_host {

// From now on the file services are counted from 1 (CreateFileA,
// GetFileSize, GetFileType, SetFilePointer, SetEndOfFile, ReadFile,
// WriteFile but not to standard output, FlushFileBuffers, CloseHandle,
// GetFileTime, FileTimeToLocalFileTime, FileTimeToDosDateTime,
// GetFileAttributesExA, GetFileAttributesA, SetFileAttributesA,
// DeleteFileA, MoveFileA, MoveFileExA, LockFile, FindFirstFileA); calls
// number first and second fail without doing anything (0: none).  A
// failing CloseHandle still closes.
void FailCalls(uint32_t first, uint32_t second);
// From now on the file services are counted from 1 as above, and at call
// number n the process ends at once (_exit with status 0), before the call
// does anything, as when the power goes.
void EndProcessAtCall(uint32_t n);
// The file services called since FailCalls or EndProcessAtCall.
uint32_t Calls();

}  // namespace kernel32_host
