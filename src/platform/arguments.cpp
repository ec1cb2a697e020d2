/*
 * Cuts the text into words in one pass, keeping the first and only counting the others.
 */
#include "platform/arguments.h"

ProgramArguments SplitArguments(const char* text) {
    ProgramArguments a{};
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        Str255 word{};
        bool quoted = false;
        for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            // Quotes may open inside a word, and an empty pair still counts as one.
            if (*p == '"') {
                quoted = !quoted;
            } else if (word.len < 255) {
                word.ch[word.len++] = static_cast<uint8_t>(*p);
            }
        }
        if (a.count++ == 0) a.first = word;
    }
    return a;
}
