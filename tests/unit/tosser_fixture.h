// Test support for the reader of the echo processor's configuration: a node
// directory with an empty compiled store, the run's records set as a
// compiled grimtok.cfg would leave them, and what the reader hands on (the
// links, the areas) recorded instead of acted on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/scan.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/files.h"
#include "platform_helpers.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/test_os.h"
#include "tosser/reader.h"
#include "tosser/source.h"
#include "tosser/statements.h"
#include "tosser/subscribers.h"

namespace tosser_test {

using platform_test::S;
using platform_test::T;

// One hand-over to the letters of a link.
struct LinkCall {
    std::string address, name, password;
    bool operator==(const LinkCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LinkCall& c) {
    return out << "{" << c.address << " | " << c.name << " | " << c.password << "}";
}

// One hand-over to the survey of an area, with what the subscriber list
// of its statement gave when the survey was asked to scan it.
struct AreaCall {
    std::string name, path, fileName;
    int32_t fileNumber;
    WordSource words;
    std::string rest;
    std::vector<std::string> records;
    SubscriberScan scan;
};

// What the reader hands on, kept: the handlers given to a reading.
class Recorder {
  public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    StatementHandlers Handlers() { return {this, &RecordArea, &RecordLink}; }

    std::vector<LinkCall> links;
    std::vector<AreaCall> areas;
    // The survey finds the subscriber list and scans it, as it does for an
    // area found dead.
    bool scanLists = false;
    // How many records the sink keeps before it refuses one.
    size_t sinkRoom = 1000;

    // Keeps a record of the subscriber scan of the last area.
    static bool Sink(void* context, const Str255& record) {
        Recorder& r = *static_cast<Recorder*>(context);
        if (r.areas.back().records.size() >= r.sinkRoom) return false;
        r.areas.back().records.push_back(T(record));
        return true;
    }

  private:
    static Outcome RecordLink(void* context, const Str255& address, const Str255& name, const Str255& password) {
        static_cast<Recorder*>(context)->links.push_back({T(address), T(name), T(password)});
        return Outcome::GoOn;
    }
    static Outcome RecordArea(void* context, const Str255& name, const Str255& path, const StatementSource& source,
                              const Str255& rest) {
        Recorder& r = *static_cast<Recorder*>(context);
        r.areas.push_back({T(name), T(path), T(source.FileName), source.FileNumber, source.Words, T(rest), {}, {}});
        if (!r.scanLists) return Outcome::GoOn;
        Str255 list = FindSubscriberList(rest, source);
        return ScanSubscribers(list, source, name, SubscriberRecordSink{&r, &Sink}, r.areas.back().scan);
    }
};

// A node directory, the current directory during the test, with an empty
// store, PATH "cfg\" (ventrix.cfg in cfg), ALLDAY 30 and the clock of the
// test backend (16 December 2026, 10:20:30).
class TosserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(node.Dir());
        std::filesystem::create_directory(node / "cfg");
        Reset();
    }
    void TearDown() override {
        CloseStoreFiles();
        for (TextFile* t : {&TosserConfigText, &WorkText}) {
            if (t->mode != TextMode::Closed) CloseText(*t);
        }
        TakeIoResult();
        for (RecordFile* f : {&DaysStore, &EverStore, &KillStore, &KolldayStore, &IncludeStore}) f->name.len = 0;
        std::filesystem::current_path(old_);
    }

    // The run's records and an empty store, as at the start of a test
    // (after a reading that ended the run, say).
    void Reset() {
        CloseStoreFiles();
        ResetRunState();
        Settings.Path = S("cfg\\");
        Settings.LogFile = S("grimtok.log");
        Settings.AllDay = 30;
        ::Run.TodayDate = {2026, 12, 16};
        ::Run.Today = 20261216;
        AssignString(::Run.NodeAddress, WordTooLong);
        ClearCarry(::Run.ConfigCarry);
        ClearCarry(::Run.WorkCarry);
        TakeIoResult();
        AssignFile(DaysStore, S("days.cre"));
        AssignFile(EverStore, S("ever.cre"));
        AssignFile(KillStore, S("kill.cre"));
        AssignFile(IncludeStore, S("include.cre"));
        AssignFile(KolldayStore, S("kollday.cre"));
        CreateRecords(DaysStore, NameDaysRecordSize);
        CreateRecords(EverStore, StringRecordSize);
        CreateRecords(KillStore, StringRecordSize);
        CreateRecords(IncludeStore, NameDaysRecordSize);
        CreateRecords(KolldayStore, IntRecordSize);
        ASSERT_EQ(TakeIoResult(), 0);
    }

    // ventrix.cfg and the other files, written as given (code page 866).
    void WriteConfig(const std::string& bytes) { node.WriteRaw("cfg/ventrix.cfg", bytes); }
    void WriteFile(const std::string& name, const std::string& bytes) { node.WriteRaw(name, bytes); }

    // Runs the reading of the pass with this selector ("AI;E" the full
    // read, ";;;E" the area pass, ";;L;" the link pass); true when it ended
    // the run, whose store is then erased as the run erases it.
    bool Read(const std::string& selector) { return Ended(ReadTosserConfig(Pass(selector), handlers)); }
    bool Survey(const std::string& selector) { return Ended(RunSurvey(Pass(selector), handlers)); }
    static TosserPass Pass(const std::string& selector) {
        if (selector == "AI;E") return TosserPass::FullRead;
        if (selector == ";;;E") return TosserPass::AreaPass;
        EXPECT_EQ(selector, ";;L;");
        return TosserPass::LinkPass;
    }
    static bool Ended(Outcome o) {
        if (Ends(o)) EraseStoreFiles();
        return Ends(o);
    }

    // What the console showed, as UTF-8.
    std::string Console() const { return grimtok_test::Utf8(os.console); }

    grimtok_test::Node node;
    grimtok_test::TestOs os;
    Recorder recorder;
    // What the readings hand their statements to: the recorder, unless a
    // test puts the real handling there.
    StatementHandlers handlers = recorder.Handlers();

  private:
    std::filesystem::path old_;
};

}  // namespace tosser_test
