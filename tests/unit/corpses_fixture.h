// What the corpse tests share: a node directory that is the working
// directory (grimtok.trp, grimtok.tmp and the log lie there), the test
// backend (console in a string, the clock at 16 December 2026 10:20:30,
// and grimtok.trp written and read as 772-byte records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/store.h"
#include "corpses/corpse_list.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "run/run.h"
#include "shared/run_state.h"
#include "support/corpses_records.h"
#include "support/harness.h"
#include "support/short_strings.h"
#include "support/test_os.h"

namespace corpses_test {

namespace fs = std::filesystem;

constexpr int32_t Today = 20261216;  // the day of the test clock
constexpr int32_t Tomorrow = 20261217;

using grimtok_test::S;
using grimtok_test::T;

static_assert(RecordSize == CorpseRecordSize);

class CorpsesTest : public ::testing::Test {
  protected:
    CorpsesTest() {
        old_ = fs::current_path();
        fs::current_path(node.Dir());
        ResetRunState();
        Settings.LogFile = S("grimtok.log");
        ComputeToday();
        AssignFile(CorpseListFile, "grimtok.trp"_cp);
        TakeIoResult();
    }
    ~CorpsesTest() override {
        CloseAll();
        ResetRunState();
        CorpseListFile.name.len = 0;
        fs::current_path(old_);
    }

    // Closes what a run that ended early left open.
    static void CloseAll() {
        if (CorpseListFile.open) CloseFile(CorpseListFile);
        if (DaysStore.open) CloseFile(DaysStore);
        if (WorkText.mode != TextMode::Closed) CloseText(WorkText);
        TakeIoResult();
    }

    void WriteCorpses(const std::vector<Corpse>& corpses) {
        std::string bytes;
        for (const Corpse& c : corpses) bytes += RecordBytes(c);
        node.WriteRaw("grimtok.trp", bytes);
        if (configuredByTest_) return;
        configured_.clear();
        for (const Corpse& c : corpses) {
            if (std::find(configured_.begin(), configured_.end(), c.configFile) == configured_.end()) {
                configured_.push_back(c.configFile);
            }
        }
        OpenConfiguredFiles();
    }

    // The echo processor's configuration files, as a full read records
    // them (a removal acts only on corpses of these): the first is
    // ventrix.cfg, the others its include files.  Unless a test names them,
    // they are the files the corpses it writes name, in their order.
    void ConfigureFiles(const std::vector<std::string>& files) {
        configuredByTest_ = true;
        configured_ = files;
        OpenConfiguredFiles();
    }
    // The store records them as the run before the removal left them (a
    // run that ended closed the store).
    void OpenConfiguredFiles() {
        if (DaysStore.open) CloseFile(DaysStore);
        ::Run.TosserConfigPath = S(configured_.empty() ? std::string("ventrix.cfg") : configured_[0]);
        AssignFile(DaysStore, "days.cre"_cp);
        CreateRecords(DaysStore, NameDaysRecordSize);
        ::Run.DayRuleCount = 0;
        ::Run.TosserIncludeCount = configured_.size() > 1 ? static_cast<int32_t>(configured_.size() - 1) : 0;
        for (int32_t k = 1; k <= ::Run.TosserIncludeCount; ++k) StoreTosserInclude(k, S(configured_[k]), 1);
        TakeIoResult();
    }
    std::vector<Corpse> ReadCorpses() const {
        std::string bytes = node.Read("grimtok.trp");
        EXPECT_EQ(bytes.size() % CorpseRecordSize, 0u);
        std::vector<Corpse> corpses;
        for (size_t at = 0; at + CorpseRecordSize <= bytes.size(); at += CorpseRecordSize) {
            corpses.push_back(FromRecordBytes(bytes.substr(at, CorpseRecordSize)));
        }
        return corpses;
    }

    // The four files of a message base, and a file of the same name that is
    // not one of them.
    void MakeBase(const std::string& base) {
        fs::create_directories((node.Dir() / base).parent_path());
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi", ".bak"}) node.WriteRaw(base + ext, "base");
    }
    // Which of the four base files are left, as their extensions.
    std::string BaseLeft(const std::string& base) const {
        std::string left;
        for (const char* ext : {".sqd", ".sqp", ".sql", ".sqi"}) {
            if (node.Exists(base + ext)) left += ext;
        }
        return left;
    }

    // The names of the areas logged as removed, in order.
    std::vector<std::string> Removals() const {
        std::vector<std::string> names;
        if (!node.Exists("grimtok.log")) return names;
        const std::string log = node.Read("grimtok.log");
        const std::string mark = grimtok_test::Cp866("    Удалена мертвая эха ");
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            size_t from = at + mark.size();
            names.push_back(log.substr(from, log.find("\r\n", from) - from));
        }
        return names;
    }

    // true when a step ended the run; what it left open is closed, as the
    // end of the process would.
    bool EndsRun(Outcome o) {
        if (Ends(o)) CloseAll();
        return Ends(o);
    }

    grimtok_test::Node node;
    grimtok_test::TestOs os;

  private:
    fs::path old_;
    std::vector<std::string> configured_;
    bool configuredByTest_ = false;
};

}  // namespace corpses_test
