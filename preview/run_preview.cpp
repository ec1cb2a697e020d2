/*
 * Collects a RunPreview while RunGrimtok works: PreviewRun registers a Listener, whose Hear turns
 * events into entries and steps. An entry goes into the list of its kind and a step keeps its
 * index there, so steps alone gives the order across the lists. Statements left out of a copy wait
 * in leftOut until that copy replaces its file; the next CopyBegun drops those still waiting.
 * Console text is drawn from the layer when an event says something was shown, and once more after
 * the run.
 */
#include "preview/run_preview.h"

#include <algorithm>
#include <cstring>

#include "corpses/corpse_list.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "preview/overlay_os.h"
#include "report/events.h"
#include "run/run.h"
#include "shared/run_settings.h"

namespace preview {

namespace {

template <unsigned N>
std::string Text(const ShortStr<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.ch), s.len);
}

// The lines of a text ending in CR LF, a last line without one counted.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A text that ends in CR LF leaves start at its size, so no empty line is added after it. An
    // empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The names of the corpses grimtok.trp listed before the run.
std::vector<std::string> ListedCorpses(const OverlayOs& os) {
    std::vector<std::string> names;
    std::string bytes;
    if (!OverlayOs::ReadReal(os.KeyOf(os.HostPath("grimtok.trp")), OsLinkRule::Refuse, bytes)) return names;
    // Whole records only: bytes after the last one, too few for a record, are ignored.
    for (size_t at = 0; at + CorpseRecordSize <= bytes.size(); at += CorpseRecordSize) {
        CorpseRecord r;
        std::memcpy(&r, bytes.data() + at, CorpseRecordSize);
        if (r.ConfigFile.len != 0) names.push_back(Text(r.AreaName));
    }
    return names;
}

// What the run tells, taken down as it tells it: every event is a step in
// the order of the run.
struct Listener {
    const OverlayOs* os;
    RunPreview* p;
    std::vector<std::string> listed;
    uint64_t seq = 0;
    size_t consoleLines = 0;  // the console's lines taken down so far
    bool bannerShown = false;
    std::string copied;       // the configuration file of the copy begun last
    std::string copiedBytes;  // what it held as its copy was begun
    std::vector<Removal> leftOut;  // the statements that copy leaves out

    std::string Shown(const Str255& name) const { return os->Shown(os->KeyOf(os->HostPath(Text(name)))); }

    // The console's lines since those taken down: the banner's, or a
    // message's.
    void TakeConsole(bool messages) {
        std::vector<std::string> lines = Lines(os->ConsoleText());
        // consoleLines is also the index the next line gets in p->console, as nothing else fills
        // that list; a step can therefore carry it directly.
        for (; consoleLines < lines.size(); ++consoleLines) {
            p->console.push_back(lines[consoleLines]);
            if (messages) p->steps.push_back({RunStep::Message, seq, consoleLines});
        }
    }

    void Hear(const RunEvent& e) {
        // Events that give no step count too, so seq can have gaps, and steps from one event, such
        // as a message's lines, share a number.
        ++seq;
        switch (e.kind) {
            case RunEventKind::BannerShown:
                TakeConsole(false);
                bannerShown = true;
                break;
            case RunEventKind::MessageShown: {
                // With 3 lines already taken and 2 new ones, firstLine is 3 and lines is 2. Before
                // the banner the lines are still counted here but give no steps.
                const size_t first = p->console.size();
                TakeConsole(bannerShown);
                p->messages.push_back({e.report, e.warning, first, p->console.size() - first});
                break;
            }
            case RunEventKind::DeadAreaFound:
                // The index is the list's size before the entry is added, so the step must be
                // pushed first.
                p->steps.push_back({RunStep::Dead, seq, p->dead.size()});
                p->dead.push_back(Text(*e.area));
                p->deadListed.push_back(std::find(listed.begin(), listed.end(), p->dead.back()) != listed.end());
                break;
            case RunEventKind::LetterWritten: {
                const LetterEvent& l = *e.letter;
                p->steps.push_back({RunStep::Letter, seq, p->letters.size()});
                p->letters.push_back({Text(*l.address), Text(*l.toName), Text(*l.subject), Text(*l.area),
                                      static_cast<LetterKind>(l.kind), Shown(*l.file)});
                break;
            }
            case RunEventKind::CopyBegun: {
                copied = Shown(*e.file);
                leftOut.clear();
                const std::string key = os->KeyOf(os->HostPath(Text(*e.file)));
                bool real = false, erased = false;
                std::shared_ptr<Inode> now = os->Changed(key, real, erased);
                // A file the run has already changed is taken from the layer, since the offsets of
                // StatementLeftOut are applied to these bytes.
                copiedBytes.clear();
                if (now) {
                    copiedBytes = now->bytes;
                } else {
                    OverlayOs::ReadReal(key, OsLinkRule::Follow, copiedBytes);
                }
                break;
            }
            case RunEventKind::StatementLeftOut: {
                // The line, as the file being copied has it now.
                std::string line = copiedBytes.substr(e.from, e.to - e.from);
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
                // Leading blanks and tabs are dropped; a line of nothing else gives an empty
                // statement.
                size_t first = line.find_first_not_of(" \t");
                leftOut.push_back({Text(*e.area), first == std::string::npos ? std::string() : line.substr(first),
                                   copied});
                break;
            }
            case RunEventKind::ConfigurationReplaced:
                for (Removal& r : leftOut) {
                    p->steps.push_back({RunStep::Removed, seq, p->removed.size()});
                    p->removed.push_back(std::move(r));
                }
                // The entries were moved from, so a second replacement without a new copy must
                // find none.
                leftOut.clear();
                break;
            case RunEventKind::BaseFileErased:
                p->steps.push_back({RunStep::Erased, seq, p->erased.size()});
                p->erased.push_back(Shown(*e.file));
                break;
            case RunEventKind::FlagCreated:
                // Only the first creation makes a step, with index 0 as the flag has no list; a
                // later one just renews flagFile.
                if (!p->flag) p->steps.push_back({RunStep::Flag, seq, 0});
                p->flag = true;
                p->flagFile = Shown(*e.file);
                break;
            default:
                break;
        }
    }

    static void Hear(void* context, const RunEvent& e) { static_cast<Listener*>(context)->Hear(e); }
};

}  // namespace

std::vector<Text866> CrLfLines(const std::string& text) { return Lines(text); }

RunPreview PreviewRun(const timespec& start) {
    OverlayOs os(start);
    RunPreview p;
    Listener listener{&os, &p, ListedCorpses(os)};
    ListenToRun(&Listener::Hear, &listener);
    RunGrimtok();
    // The listener lives on this stack frame, so it must be unregistered before the function
    // returns.
    ListenToRun(nullptr, nullptr);
    CloseText(Console);  // a last line without its end
    listener.TakeConsole(listener.bannerShown);
    // The log's name is read only now because a LOGFILE statement sets it during the run.
    p.logKey = os.KeyOf(os.HostPath(Text(Settings.LogFile)));
    p.logShown = os.Shown(p.logKey);
    return p;
}

}  // namespace preview
