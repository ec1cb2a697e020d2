// What the letter tests share: a fresh node directory with a netmail
// directory, the run-wide records set for a node 2:111/1, the queue file
// written and read as 256-byte records, and letters taken apart again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "letters/letter_layout.h"
#include "platform/short_str.h"
#include "support/harness.h"
#include "support/letters_os.h"
#include "support/short_strings.h"

namespace letters_test {

using grimtok_test::S;
using grimtok_test::T;

// What a notice's text line has after the area name, in code page 866;
// both p are Latin letters.
std::string Sentence();

// The text line of a letter of the kind about the area: "-AREA", "+AREA",
// or the area and the sentence.
std::string TextLine(LetterKind kind, const std::string& area);

// A letter read back from its file.
struct Letter {
    std::string file;     // the file name without its directory
    std::string from, to, subject;
    std::string dateText;  // without its closing zero
    uint16_t origNode = 0, origNet = 0, destNode = 0, destNet = 0, attributes = 0;
    std::string body;     // up to, not including, the zero that ends the text
    std::string dest;     // from INTL and TOPT: zone:net/node or zone:net/node.point
    std::string orig;     // from INTL and FMPT
    std::string line;     // the text line after the kludges: "-AREA" or the notice's
};

Letter ParseStoredMessage(const std::string& bytes);
Letter ParsePacket(const std::string& bytes);  // its first message
std::vector<Letter> ParsePacketMessages(const std::string& bytes);

// The stored messages of a directory in the order of their numbers.
std::vector<Letter> StoredLetters(const std::filesystem::path& dir);
// The packets of a directory in the order of their serials.
std::vector<Letter> PacketLetters(const std::filesystem::path& dir);

// Makes the files 1.msg to count.msg, empty.
void TakeMessageNumbers(const std::filesystem::path& dir, int count);

class LettersFixture : public ::testing::Test {
  protected:
    LettersFixture();
    ~LettersFixture() override;

    // A new run: the run's state from zero, with the settings kept.
    void StartRun();
    void UseNetmail(const std::filesystem::path& dir);
    void WriteQueue(const std::vector<std::string>& records);
    std::vector<std::string> ReadQueue() const;
    bool QueuePresent() const;
    std::string Log() const;  // the run log, empty while there is none

    LettersOs os;
    std::filesystem::path dir;      // the node's directory
    std::filesystem::path netmail;  // the WHEREPUT directory
};

}  // namespace letters_test
