#include "preview/run_preview.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "config/settings.h"
#include "corpses/corpse_list.h"
#include "letters/writer.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "preview/overlay_os.h"
#include "run/run.h"

namespace preview {

namespace {

template <unsigned N>
std::string Text(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

// The log lines the run's events write, after their stamp.
const std::string DeadAreaLine = Text("    Обнаружена мертвая эха "_cp);
const std::string FlagLine = Text("    Создан флаг."_cp);

// The banner comes first in every run; what follows it is messages.
constexpr size_t BannerLines = 10;

bool EndsWithCaseless(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

bool IsBaseFile(const std::string& key) {
    for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
        if (EndsWithCaseless(key, ext)) return true;
    }
    return false;
}

// A zero-terminated field of at most `size` bytes at `offset`.
std::string Field(const std::string& bytes, size_t offset, size_t size) {
    if (offset >= bytes.size()) return {};
    std::string f = bytes.substr(offset, size);
    return f.substr(0, f.find('\0'));
}

// The seq of the event that wrote byte `at` of a text made by consecutive
// writes: the console, the log.
struct WrittenRange {
    uint64_t seq;
    uint64_t from, to;
};

uint64_t SeqOf(const std::vector<WrittenRange>& writes, uint64_t at) {
    uint64_t seq = 0;
    for (const WrittenRange& w : writes) {
        if (at >= w.from && at < w.to) seq = w.seq;  // the last write of that byte
    }
    return seq;
}

// Lines of text starting at `base` in the file, with the seq of the write
// that ended each.
void SplitWithSeq(const std::string& text, uint64_t base, const std::vector<WrittenRange>& writes,
                  std::vector<std::pair<std::string, uint64_t>>& lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        size_t last = end == std::string::npos ? text.size() - 1 : end + 1;
        lines.emplace_back(text.substr(start, (end == std::string::npos ? text.size() : end) - start),
                           SeqOf(writes, base + last));
        if (end == std::string::npos) break;
        start = end + 2;
    }
}

void CollectConsole(const OverlayOs& os, RunPreview& p) {
    std::vector<WrittenRange> writes;
    for (const TimelineEvent& e : os.Timeline()) {
        if (e.kind == TimelineEvent::Console) writes.push_back({e.seq, e.offset, uint64_t{e.offset} + e.count});
    }
    std::vector<std::pair<std::string, uint64_t>> lines;
    SplitWithSeq(os.ConsoleText(), 0, writes, lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        p.console.push_back(lines[i].first);
        if (i >= BannerLines) p.steps.push_back({RunStep::Message, lines[i].second, i});
    }
}

// The names of the corpses grimtok.trp listed before the run.
std::vector<std::string> ListedCorpses(const OverlayOs& os) {
    std::vector<std::string> names;
    std::string bytes;
    if (!OverlayOs::ReadReal(os.KeyOf(os.HostPath("grimtok.trp")), OsLinkRule::Refuse, bytes)) return names;
    for (size_t at = 0; at + CorpseRecordSize <= bytes.size(); at += CorpseRecordSize) {
        CorpseRecord r;
        std::memcpy(&r, bytes.data() + at, CorpseRecordSize);
        if (r.ConfigFile.len != 0) names.push_back(Text(r.AreaName));
    }
    return names;
}

// The lines the run's log gained: the areas found dead and the flag.
void CollectLog(const OverlayOs& os, RunPreview& p) {
    bool real = false, erased = false;
    std::string key = os.KeyOf(os.HostPath(Text(Settings.LogFile)));
    std::shared_ptr<Inode> log = os.Changed(key, real, erased);
    if (!log) return;
    std::vector<WrittenRange> writes;
    uint64_t from = UINT64_MAX;
    for (const TimelineEvent& e : os.Timeline()) {
        if (e.kind != TimelineEvent::Write || e.inode != log->id) continue;
        writes.push_back({e.seq, e.offset, uint64_t{e.offset} + e.count});
        from = std::min<uint64_t>(from, e.offset);
    }
    if (writes.empty() || from >= log->bytes.size()) return;
    std::vector<std::pair<std::string, uint64_t>> lines;
    SplitWithSeq(log->bytes.substr(from), from, writes, lines);
    std::vector<std::string> listed = ListedCorpses(os);
    for (const auto& [line, seq] : lines) {
        size_t at = line.find(DeadAreaLine);
        if (at != std::string::npos) {
            p.steps.push_back({RunStep::Dead, seq, p.dead.size()});
            p.dead.push_back(line.substr(at + DeadAreaLine.size()));
            p.deadListed.push_back(std::find(listed.begin(), listed.end(), p.dead.back()) != listed.end());
        } else if (line.find(FlagLine) != std::string::npos && !p.flag) {
            p.flag = true;
            p.steps.push_back({RunStep::Flag, seq, 0});
        }
    }
    if (Settings.SetFlagGiven) p.flagFile = os.Shown(os.KeyOf(os.HostPath(Text(Settings.SetFlag))));
}

// The letter files the run made, in the order it made them.
void CollectLetters(const OverlayOs& os, RunPreview& p) {
    std::vector<std::pair<uint64_t, std::string>> made;
    for (const std::string& key : os.ChangedKeys()) {
        bool real = false, erased = false;
        std::shared_ptr<Inode> f = os.Changed(key, real, erased);
        if (f && os.CreatedSeq(*f) != 0 && (EndsWithCaseless(key, ".msg") || EndsWithCaseless(key, ".pkt"))) {
            made.emplace_back(os.CreatedSeq(*f), key);
        }
    }
    std::sort(made.begin(), made.end());
    for (const auto& [seq, key] : made) {
        bool real = false, erased = false;
        LetterPreview letter{};
        ParseLetter(os.Changed(key, real, erased)->bytes, EndsWithCaseless(key, ".pkt"), letter);
        letter.file = os.Shown(key);
        p.steps.push_back({RunStep::Letter, seq, p.letters.size()});
        p.letters.push_back(letter);
    }
}

// The statements the rewrite took out of each configuration file it put
// in place.
void CollectRemovals(const OverlayOs& os, RunPreview& p) {
    std::map<std::string, uint64_t> rewritten;  // the last replacement of each file
    for (const TimelineEvent& e : os.Timeline()) {
        if (e.kind == TimelineEvent::Replace) rewritten[e.key] = e.seq;
    }
    std::vector<std::pair<uint64_t, std::string>> order;
    for (const auto& [key, seq] : rewritten) order.emplace_back(seq, key);
    std::sort(order.begin(), order.end());
    for (const auto& [seq, key] : order) {
        bool real = false, erased = false;
        std::shared_ptr<Inode> now = os.Changed(key, real, erased);
        std::string before;
        if (!now || !OverlayOs::ReadReal(key, OsLinkRule::Follow, before)) continue;
        for (const Text866& line : DroppedLines(before, now->bytes)) {
            p.steps.push_back({RunStep::Removed, seq, p.removed.size()});
            p.removed.push_back({StatementArea(line), line, os.Shown(key)});
        }
    }
}

// The base files the run erased for good.
void CollectErased(const OverlayOs& os, RunPreview& p) {
    std::vector<std::pair<uint64_t, std::string>> gone;
    for (const std::string& key : os.ChangedKeys()) {
        bool real = false, erased = false;
        os.Changed(key, real, erased);
        if (erased && real && IsBaseFile(key)) {
            uint64_t seq = 0;
            for (const TimelineEvent& e : os.Timeline()) {
                if (e.kind == TimelineEvent::Delete && e.key == key) seq = e.seq;
            }
            gone.emplace_back(seq, key);
        }
    }
    std::sort(gone.begin(), gone.end());
    for (const auto& [seq, key] : gone) {
        p.steps.push_back({RunStep::Erased, seq, p.erased.size()});
        p.erased.push_back(os.Shown(key));
    }
}

// Blanks and controls at the ends of a line go, a run of blanks and tabs
// inside it counts as one blank.
std::string Normalized(const std::string& line) {
    std::string out;
    bool gap = false;
    for (unsigned char c : line) {
        if (c <= ' ') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Lines ended by CR LF, a CR or a line feed alone.
std::vector<std::string> AnyLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string BeforeEofMark(const std::string& text) { return text.substr(0, text.find('\x1a')); }

}  // namespace

std::vector<Text866> CrLfLines(const std::string& text) {
    std::vector<std::pair<std::string, uint64_t>> lines;
    SplitWithSeq(text, 0, {}, lines);
    std::vector<Text866> out;
    for (auto& l : lines) out.push_back(std::move(l.first));
    return out;
}

bool ParseLetter(const std::string& bytes, bool packet, LetterPreview& letter) {
    size_t body = 0;
    if (packet) {
        constexpr size_t NamesAt = 58 + 34;
        if (bytes.size() < NamesAt) return false;
        size_t to = NamesAt, from = bytes.find('\0', to);
        size_t subject = from == std::string::npos ? from : bytes.find('\0', from + 1);
        size_t end = subject == std::string::npos ? subject : bytes.find('\0', subject + 1);
        if (end == std::string::npos) return false;
        letter.to = bytes.substr(to, from - to);
        letter.subject = bytes.substr(subject + 1, end - subject - 1);
        body = end + 1;
    } else {
        constexpr size_t StoredHeaderSize = 190;
        if (bytes.size() < StoredHeaderSize) return false;
        letter.to = Field(bytes, 36, 36);
        letter.subject = Field(bytes, 72, 72);
        body = StoredHeaderSize;
    }
    letter.notice = letter.subject == Text(NoticeSubject);
    std::string text = Field(bytes, body, std::string::npos);
    std::string destination, point, line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\r', start);
        std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (l.compare(0, 6, "\x01INTL ") == 0) {
            destination = l.substr(6, l.find(' ', 6) - 6);
        } else if (l.compare(0, 6, "\x01TOPT ") == 0) {
            point = l.substr(6);
        } else if (!l.empty() && l[0] != '\x01') {
            line = l;
            break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    letter.address = point.empty() ? destination : destination + "." + point;
    letter.area = line.substr(0, line.find(' '));
    if (!letter.notice && !letter.area.empty() && letter.area[0] == '-') letter.area.erase(0, 1);
    return !destination.empty() && !line.empty();
}

std::vector<Text866> DroppedLines(const std::string& before, const std::string& after) {
    std::vector<std::string> old = AnyLines(BeforeEofMark(before)), now = AnyLines(BeforeEofMark(after));
    std::vector<Text866> dropped;
    size_t j = 0;
    for (const std::string& line : old) {
        if (j < now.size() && Normalized(line) == Normalized(now[j])) {
            ++j;
        } else {
            size_t first = line.find_first_not_of(" \t");
            dropped.push_back(first == std::string::npos ? std::string() : line.substr(first));
        }
    }
    return dropped;
}

Text866 StatementArea(const Text866& line) {
    std::string words = Normalized(line);
    size_t blank = words.find(' ');
    std::string keyword = words.substr(0, blank);
    for (char& c : keyword) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (keyword != "ECHOAREA" || blank == std::string::npos) return {};
    size_t end = words.find(' ', blank + 1);
    return words.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
}

RunPreview PreviewRun(const timespec& start) {
    OverlayOs os(start);
    RunGrimtok();
    CloseText(Console);  // a last line without its end
    RunPreview p;
    CollectConsole(os, p);
    CollectLog(os, p);
    CollectLetters(os, p);
    CollectRemovals(os, p);
    CollectErased(os, p);
    std::stable_sort(p.steps.begin(), p.steps.end(), [](const RunStep& a, const RunStep& b) { return a.seq < b.seq; });
    return p;
}

}  // namespace preview
