// The preview of a run: grimtok's own run, in this process, over the
// layer in memory, and what it did, as the run tells it (report/events.h):
// the areas it found dead, the letters it made, the statements its
// rewrite left out of the files it replaced, the base files it erased, the
// flag, and its console.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "letters/letter_layout.h"

namespace preview {

// Texts as the node's files and the program have them: code page 866.
using Text866 = std::string;

struct LetterPreview {
    Text866 address;  // the destination, zone:net/node[.point]
    Text866 to;
    Text866 subject;
    Text866 area;
    LetterKind kind;   // a notice to the link's system operator, or an AreaFix request ("-" or "+")
    std::string file;  // as the report shows file names
};

struct Removal {
    Text866 area;       // the area of the ECHOAREA statement, empty for another line
    Text866 statement;  // the line as the file had it
    std::string file;
};

// One thing the run did, in the order it did them; index points into the
// list of its kind (for a message, into console).
struct RunStep {
    enum Kind : uint8_t { Dead, Letter, Removed, Erased, Flag, Message } kind;
    uint64_t seq;
    size_t index;
};

// A message the run showed: a numbered report, or a line of no number.
struct MessagePreview {
    uint8_t number;    // 0: a line of no number (another run holds the node)
    bool warning;      // the run went on after it
    size_t firstLine;  // its lines in console
    size_t lines;
};

struct RunPreview {
    std::vector<Text866> console;  // every line the run shows, the banner first
    std::vector<MessagePreview> messages;
    std::vector<Text866> dead;     // in the order found
    std::vector<bool> deadListed;  // the area stood in the corpse list already
    std::vector<LetterPreview> letters;
    std::vector<Removal> removed;
    std::vector<std::string> erased;  // base files
    bool flag = false;
    std::string flagFile;
    std::vector<RunStep> steps;
    std::string logKey;    // the log the run writes, as the layer keys it
    std::string logShown;  // the same as the report shows file names
};

// The run of the day `start` lies in, at that moment, over the node in the
// working directory.  The process's run-wide state must be as a process
// starts with it: this is the first thing a process runs.
RunPreview PreviewRun(const timespec& start);

// The lines of a text ending in CR LF; a last line without one counts too.
std::vector<Text866> CrLfLines(const std::string& text);

}  // namespace preview
