// The removal of due corpses as a run makes it, for the tests that run it
// in one program with the product code over a backend's host layer: the
// files of a small node, the run-wide records as a run starts, and the
// steps of a run that touch the configuration.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "corpses/corpse_list.h"
#include "corpses/rewrite.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "run/run.h"
#include "shared/run_state.h"
#include "support/corpses_records.h"

namespace removal_run {

inline void Write(const std::filesystem::path& p, const std::string& bytes) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// fido/ventrix.cfg before and after the removal of the dead area DEAD.
inline const std::string OldText = "ECHOAREA DEAD fido\\dead\r\nECHOAREA LIVE fido\\live\r\n";
inline const std::string NewText = "ECHOAREA LIVE fido\\live\r\n";
inline constexpr const char* BaseExtensions[] = {".sqd", ".sqp", ".sql", ".sqi"};

// The run-wide records as a run starts: errors logged to grimtok.log, the
// corpse list bound, today's date taken, and the echo processor's
// configuration, fido\ventrix.cfg alone, as a full read leaves it.
inline void StartRun() {
    ResetRunState();
    AssignString(Settings.LogFile, "grimtok.log"_cp);
    ::Run.ErrorsToLog = true;
    AssignFile(CorpseListFile, "grimtok.trp"_cp);
    AssignString(::Run.TosserConfigPath, "fido\\ventrix.cfg"_cp);
    ComputeToday();
    TakeIoResult();
}

// The node: the configuration with the dead area, its base, and its corpse
// due in grimtok.trp; then a run starts.
inline void LayOut() {
    Write("fido/ventrix.cfg", OldText);
    for (const char* ext : BaseExtensions) Write(std::string("fido/dead") + ext, "base");
    Write("grimtok.trp", corpses_test::RecordBytes({"fido\\ventrix.cfg", "fido\\dead", "DEAD"}));
    StartRun();
}

// What a stopped run left first, then the removal at the end when a corpse
// is due; the corpse list is closed after it and no result left pending.
// True when it ends the run on an error.
inline bool Removal() {
    Outcome o = PutBackKeptOldText();
    if (!Ends(o)) o = FinishInterruptedRemoval();
    bool listed = false;
    if (!Ends(o)) o = CorpseListExists(listed);
    if (!Ends(o) && listed && AnyCorpseDue()) o = RemoveDueCorpses();
    if (CorpseListFile.open) CloseFile(CorpseListFile);
    TakeIoResult();
    return Ends(o);
}

// How many of the dead area's base files are left.
inline int BaseFilesLeft() {
    int left = 0;
    for (const char* ext : BaseExtensions) left += std::filesystem::exists(std::string("fido/dead") + ext);
    return left;
}

}  // namespace removal_run
