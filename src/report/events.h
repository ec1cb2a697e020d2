// What a run does, told as it does it.  The log keeps the events of its
// kinds as its lines; whoever listens (grimtok-report) hears every event,
// so that nothing needs to read what the run wrote to learn what it did.
#pragma once

#include <stdint.h>

#include "platform/short_str.h"

enum class RunEventKind : uint8_t {
    // The log's own, each an entry of it.
    RunSeparator = 1,      // an empty line and the date between asterisks
    SettingsHeader = 2,    // the settings in force
    LettersNeeded = 3,     // text: an address; area: the dead area its letters are for
    LettersCreated = 4,    // text: the address
    FlagCreated = 5,       // file: the flag file
    DeadAreaFound = 6,     // area
    DeadAreaRemoved = 7,   // area
    SubscribeRequested = 8,  // text: an address; area: the area it is asked to send again
    // Only told.
    BannerShown,           // the banner stands on the console
    MessageShown,          // a message stands on the console: report (its number; 0 for a notice
                           // of no number), warning
    LetterWritten,         // letter
    CopyBegun,             // file: a configuration file's copy is begun
    StatementLeftOut,      // area; from, to: where the statement's line stands in the file, its line
                           // end included
    ConfigurationReplaced, // file: the copy begun last took the file's place
    BaseFileErased,        // file
};

// A letter made, of the letters' kinds (LetterKind of letters/letter_layout.h).
struct LetterEvent {
    uint8_t kind;
    const Str255* address;
    const Str255* toName;
    const Str255* subject;
    const Str255* area;
    const Str255* file;  // the letter's file
};

// An event and what goes with it, by its kind; what does not go with it
// is null or 0.
struct RunEvent {
    RunEventKind kind;
    const Str255* area = nullptr;
    const Str255* text = nullptr;
    const Str255* file = nullptr;
    const LetterEvent* letter = nullptr;
    uint8_t report = 0;
    bool warning = false;
    uint32_t from = 0, to = 0;
};

// The one listener besides the log (none: nullptr); it hears each event
// as the run makes it.
using RunListener = void (*)(void* context, const RunEvent& event);
void ListenToRun(RunListener listener, void* context);
// Tells the listener of an event the log does not keep.
void TellRun(const RunEvent& event);
// The listener's event, also for the log's: the log writes its own entry.
void TellListener(const RunEvent& event);
