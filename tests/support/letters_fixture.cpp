/*
 * Builds a throwaway node directory for each test and turns the letter files found there back into
 * Letter records to compare with. The constructor sets the global settings and run state, the code
 * under test then works on them, and StoredLetters or PacketLetters read the results. Both parsers
 * fill in the header fields and then pass the body to TakeBody, which gets the full addresses and
 * the text line out of it. Settings, Run and LetterQueueFile are globals, so fixtures must not
 * overlap within a process.
 */
#include "support/letters_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "config/settings.h"
#include "shared/run_state.h"

namespace fs = std::filesystem;

namespace letters_test {

std::string Sentence() {
    using grimtok_test::Cp866;
    return Cp866(" как эха уме") + "p" + Cp866("ла, вышел ее с") + "p" + Cp866("ок.");
}

std::string TextLine(LetterKind kind, const std::string& area) {
    switch (kind) {
        case LetterKind::Notice: return area + Sentence();
        case LetterKind::Subscribe: return "+" + area;
        case LetterKind::Request: break;
    }
    return "-" + area;
}

namespace {

// Low byte first: the bytes 39 05 give 0x0539, which is 1337. at() throws on a file cut short
// instead of reading past its end.
uint16_t Word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                 static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// A field that fills its whole width has no zero; find then gives npos and all of it is kept.
std::string Field(const std::string& b, size_t at, size_t size) {
    std::string f = b.substr(at, size);
    return f.substr(0, f.find('\0'));
}

// Reads a zero-ended string at pos and moves pos past its zero.
std::string ZeroEnded(const std::string& b, size_t& pos) {
    size_t end = b.find('\0', pos);
    // Without a closing zero the rest of the data is the string, and pos ends one past the size,
    // so a further read from there throws.
    if (end == std::string::npos) end = b.size();
    std::string s = b.substr(pos, end - pos);
    pos = end + 1;
    return s;
}

// The name includes the separator after it, such as the space in "INTL ", so the value starts
// right behind it. A missing kludge and an empty one both give "".
std::string KludgeValue(const std::string& body, const std::string& name) {
    size_t p = body.find("\x01" + name);
    if (p == std::string::npos) return "";
    p += 1 + name.size();
    return body.substr(p, body.find('\r', p) - p);
}

// INTL names the destination first: "2:5020/1 2:111/1" with TOPT 5 gives dest "2:5020/1.5" and
// orig "2:111/1". Without INTL, npos + 1 wraps to 0, so both addresses start out empty.
void TakeBody(Letter& l) {
    std::string intl = KludgeValue(l.body, "INTL ");
    l.dest = intl.substr(0, intl.find(' '));
    std::string topt = KludgeValue(l.body, "TOPT ");
    if (!topt.empty()) l.dest += "." + topt;
    l.orig = intl.substr(intl.find(' ') + 1);
    std::string fmpt = KludgeValue(l.body, "FMPT ");
    if (!fmpt.empty()) l.orig += "." + fmpt;
    // The text line is taken to be the one right after MSGID, so a kludge written below MSGID
    // would be returned in its place.
    size_t msgid = l.body.find("\x01MSGID: ");
    if (msgid != std::string::npos) {
        size_t start = l.body.find('\r', msgid) + 1;
        l.line = l.body.substr(start, l.body.find('\r', start) - start);
    }
}

// The directory is walked in no particular order, so both callers sort the result.
std::vector<fs::path> FilesWithExtension(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
    }
    return files;
}

}  // namespace

Letter ParseStoredMessage(const std::string& b) {
    Letter l;
    l.from = Field(b, 0, 36);
    l.to = Field(b, 36, 36);
    l.subject = Field(b, 72, 72);
    l.dateText = Field(b, 144, 20);
    // The destination node comes before the origin node here, while a packed message has them the
    // other way round; the nets are origin first in both.
    l.destNode = Word(b, 166);
    l.origNode = Word(b, 168);
    l.origNet = Word(b, 172);
    l.destNet = Word(b, 174);
    l.attributes = Word(b, 186);
    size_t pos = 190;
    l.body = ZeroEnded(b, pos);
    TakeBody(l);
    return l;
}

std::vector<Letter> ParsePacketMessages(const std::string& b) {
    std::vector<Letter> letters;
    size_t m = 58;
    // A message starts with the word 2 and has 34 fixed bytes before its strings; another word, or
    // fewer bytes left, ends the list.
    while (m + 34 <= b.size() && Word(b, m) == 2) {
        Letter l;
        l.origNode = Word(b, m + 2);
        l.destNode = Word(b, m + 4);
        l.origNet = Word(b, m + 6);
        l.destNet = Word(b, m + 8);
        l.attributes = Word(b, m + 10);
        l.dateText = Field(b, m + 14, 20);
        size_t pos = m + 34;
        // Each call moves pos on, so these four must stay in the order of the file. With four
        // one-letter strings, the message at 58 is followed by one at 58 + 34 + 8 = 100.
        l.to = ZeroEnded(b, pos);
        l.from = ZeroEnded(b, pos);
        l.subject = ZeroEnded(b, pos);
        l.body = ZeroEnded(b, pos);
        TakeBody(l);
        letters.push_back(l);
        m = pos;
    }
    return letters;
}

Letter ParsePacket(const std::string& b) {
    std::vector<Letter> letters = ParsePacketMessages(b);
    return letters.empty() ? Letter{} : letters.front();
}

std::vector<Letter> StoredLetters(const fs::path& dir) {
    std::vector<fs::path> files = FilesWithExtension(dir, ".msg");
    // Compared as numbers, so 9.msg comes before 10.msg; a name that does not start with a number
    // makes stol throw.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return std::stol(a.stem().string()) < std::stol(b.stem().string());
    });
    std::vector<Letter> letters;
    for (const fs::path& f : files) {
        if (fs::file_size(f) == 0) continue;  // a number taken before the run
        letters.push_back(ParseStoredMessage(grimtok_test::ReadFileBytes(f)));
        letters.back().file = f.filename().string();
    }
    return letters;
}

std::vector<Letter> PacketLetters(const fs::path& dir) {
    std::vector<fs::path> files = FilesWithExtension(dir, ".pkt");
    // Sorted as text, so names of unequal length do not follow their numeric order: 10.pkt comes
    // before 9.pkt.
    std::sort(files.begin(), files.end());
    std::vector<Letter> letters;
    for (const fs::path& f : files) {
        // Only the first message of each packet is returned; use ParsePacketMessages to see the
        // others.
        letters.push_back(ParsePacket(grimtok_test::ReadFileBytes(f)));
        letters.back().file = f.filename().string();
    }
    return letters;
}

void TakeMessageNumbers(const fs::path& dir, int count) {
    for (int n = 1; n <= count; ++n) {
        std::string name = (dir / (std::to_string(n) + ".msg")).string();
        // O_TRUNC also empties a file that is already there, and StoredLetters skips these files
        // because their size is 0.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + name);
        close(fd);
    }
}

LettersFixture::LettersFixture() {
    static int serial = 0;
    // The process id and the serial keep parallel test processes and successive tests in separate
    // directories.
    dir = fs::temp_directory_path() /
          ("grimtok-letters-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir / "netmail");
    // The defaults go in first, since this assignment would wipe the log file and netmail path set
    // below it.
    Settings = RunSettings{};
    AssignString(Settings.LogFile, S((dir / "grimtok.log").string()));
    UseNetmail(dir / "netmail");
    StartRun();
}

// The members outlive this body, so the queue file is closed while os is still installed. The
// error_code form keeps a failed removal from throwing out of a destructor.
LettersFixture::~LettersFixture() {
    if (LetterQueueFile.open) CloseFile(LetterQueueFile);
    TakeIoResult();
    LetterQueueFile = RecordFile{};
    ResetRunState();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Files in the node directory stay, so a test can call this again to see what a second run makes
// of the first one's queue. The match count restarts too, which makes failOnly count within the
// new run.
void LettersFixture::StartRun() {
    if (LetterQueueFile.open) CloseFile(LetterQueueFile);
    TakeIoResult();
    os.matchingCreates = 0;
    ::Run = RunState{};
    AssignString(::Run.NodeAddress, S("2:111/1"));
    AssignFile(LetterQueueFile, S((dir / "grimtok.let").string()));
}

// Does not create the directory; the caller must do that if it should exist.
void LettersFixture::UseNetmail(const fs::path& d) {
    netmail = d;
    AssignString(Settings.WherePut, S(d.string()));
}

void LettersFixture::WriteQueue(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) {
        std::string rec(256, '\xEE');  // the bytes after the text mean nothing
        // The length is one byte, so a text may have 255 bytes at most; a longer one would also
        // stretch the record. "AB" becomes 02, 41, 42 and 253 filler bytes.
        rec[0] = static_cast<char>(r.size());
        rec.replace(1, r.size(), r);
        bytes += rec;
    }
    grimtok_test::WriteFileBytes(dir / "grimtok.let", bytes);
}

std::vector<std::string> LettersFixture::ReadQueue() const {
    std::string bytes = grimtok_test::ReadFileBytes(dir / "grimtok.let");
    std::vector<std::string> records;
    for (size_t at = 0; at + 256 <= bytes.size(); at += 256) {
        // The cast keeps lengths above 127 positive where char is signed. A tail shorter than 256
        // bytes is left out.
        records.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
    }
    return records;
}

bool LettersFixture::QueuePresent() const { return fs::exists(dir / "grimtok.let"); }

std::string LettersFixture::Log() const {
    fs::path p = dir / "grimtok.log";
    return fs::exists(p) ? grimtok_test::ReadFileBytes(p) : std::string();
}

}  // namespace letters_test
