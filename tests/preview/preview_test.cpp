// grimtok-report's parts: the layer in memory over a real directory, what
// the product's writer tells of the letters it makes, the last run read
// back from a log the product's log and reporter write, the code page
// conversion and the test of a text in UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "letters/writer.h"
#include "platform/files.h"
#include "platform/system.h"
#include "preview/area_table.h"
#include "preview/last_run.h"
#include "preview/output.h"
#include "preview/overlay_os.h"
#include "preview/run_preview.h"
#include "report/events.h"
#include "report/log.h"
#include "report/report.h"
#include "shared/run_state.h"
#include "support/harness.h"
#include "support/short_strings.h"

namespace fs = std::filesystem;
using grimtok_test::Cp866;
using grimtok_test::Node;
using grimtok_test::S;
using grimtok_test::T;

namespace {

// A node directory made the working directory, with the layer over it.
class OverDirectory : public testing::Test {
  protected:
    // The order of the steps matters. The files are laid down on the disk before the first
    // Snapshot, so the fixture's own writes do not count as changes, and the old base's time is
    // set after it is written, since writing would move it. The layer comes last and takes nothing
    // that a test does later to the disk itself.
    OverDirectory() : previous_(fs::current_path()) {
        node.Write("fido/Ventrix.CFG", "ADDRESS 2:5020/1\r\n");
        node.Write("grimtok.log", "old\r\n");
        node.Write("fido/bases/old.sqp", "");
        node.SetTime("fido/bases/old.sqp", 2020, 5, 6, 7, 8, 10);
        fs::current_path(node.Dir());
        before_ = Snapshot();
        timespec start{};
        start.tv_sec = 1781604000;  // 2026-06-16 10:00:00 UTC
        // 370 ms is 37 hundredths. The clock test reads this figure back and adds a sleep that
        // carries it over the second.
        start.tv_nsec = 370000000;
        os = std::make_unique<preview::OverlayOs>(start);
    }
    // The layer goes first, so that even what its destruction might do to the disk is seen by the
    // second Snapshot. The node member outlives this body, so its directory is still there to be
    // read. Each test on this fixture thus ends with the check that nothing was written through.
    ~OverDirectory() override {
        os.reset();
        EXPECT_EQ(Snapshot(), before_) << "the disk changed";
        fs::current_path(previous_);
    }

    // Every entry of the node with its bytes and times.
    std::vector<std::string> Snapshot() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(node.Dir())) {
            struct stat st;
            // lstat describes a link itself and not its target. The modification time is kept to
            // the nanosecond, so a file rewritten with the same bytes still shows; access times
            // are left out, because merely reading a file may move them.
            lstat(e.path().c_str(), &st);
            std::string bytes = e.is_regular_file() ? grimtok_test::ReadFileBytes(e.path()) : "";
            out.push_back(e.path().string() + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec) + " " + bytes);
        }
        // A directory is listed in no set order, so two snapshots can be compared only once
        // sorted.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A file's bytes through the program's own file services.
    std::string Read(const std::string& name) {
        RecordFile f{};
        AssignFile(f, S(name));
        OpenRecordsRead(f, 1);
        if (TakeIoResult() != 0) return "<none>";
        std::string bytes(RecordCount(f), '\0');
        for (char& c : bytes) ReadRecord(f, &c);
        CloseFile(f);
        EXPECT_EQ(TakeIoResult(), 0);
        return bytes;
    }
    // Unlike node.Write, which the constructor uses to put files on the disk, this goes through
    // the program's services and so into the layer. The ASSERT leaves only this helper when it
    // fails; the calling test runs on.
    void Write(const std::string& name, const std::string& bytes) {
        TextFile t{};
        AssignText(t, S(name));
        CreateText(t);
        WriteTextBytes(t, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        CloseText(t);
        ASSERT_EQ(TakeIoResult(), 0);
    }
    // AnyAttribute lets a directory count as an entry too, which the lookup of FIDO relies on.
    bool Exists(const std::string& name) { return FindEntry(S(name), AnyAttribute); }

    Node node;
    // Held by pointer because it can be made only in the constructor's body, after the files and
    // the working directory are ready, and must be gone before the destructor compares the disk.
    std::unique_ptr<preview::OverlayOs> os;

  private:
    fs::path previous_;
    // The disk as it was just before the layer was made.
    std::vector<std::string> before_;
};

// The disk has fido/Ventrix.CFG, but the program's names may differ in case and use either slash,
// and must reach the same file. Exists is asked for a directory as well as for a file.
TEST_F(OverDirectory, ReadsTheRealFilesByTheProgramsNames) {
    EXPECT_EQ(Read("FIDO\\ventrix.cfg"), "ADDRESS 2:5020/1\r\n");
    EXPECT_EQ(Read("fido/ventrix.cfg"), "ADDRESS 2:5020/1\r\n");
    EXPECT_EQ(Read("fido\\nothing.cfg"), "<none>");
    EXPECT_TRUE(Exists("FIDO"));
    EXPECT_TRUE(Exists("fido\\bases\\OLD.SQP"));
}

// The log is on the disk with "old", so appending has to join the disk's bytes with the new ones
// in memory: "old\r\n" and the five bytes of "new\r\n". That the disk's own log is unchanged is
// checked by the fixture's destructor.
TEST_F(OverDirectory, WritesStayInMemoryAndAreReadBack) {
    TextFile log{};
    AssignText(log, S("GRIMTOK.LOG"));
    AppendText(log);
    WriteTextBytes(log, reinterpret_cast<const uint8_t*>("new\r\n"), 5);
    CloseText(log);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("grimtok.log"), "old\r\nnew\r\n");
    Write("fido\\netmail.tmp", "made");
    EXPECT_EQ(Read("FIDO\\NETMAIL.TMP"), "made");
    EXPECT_TRUE(Exists("fido\\Netmail.Tmp"));
    // The key is the same whatever the case of the lookup, and the name shown is as the file was
    // made, with forward slashes, not as it was asked for here.
    EXPECT_EQ(os->Shown(os->KeyOf(os->HostPath("fido\\NETMAIL.tmp"))), "fido/netmail.tmp");
}

// The base stays on the disk all along, so the layer has to remember that it was erased. The
// second erasure checks this: it must answer IoNotFound and not come upon the disk's file again.
TEST_F(OverDirectory, ErasedFilesAreGoneFromTheView) {
    TextFile base{};
    AssignText(base, S("fido\\bases\\OLD.sqp"));
    EraseFile(base);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_FALSE(Exists("fido\\bases\\old.sqp"));
    EXPECT_EQ(Read("fido\\bases\\old.sqp"), "<none>");
    EraseFile(base);
    EXPECT_EQ(TakeIoResult(), IoNotFound);
    // Made again, it is a new file.
    Write("fido\\bases\\old.sqp", "again");
    // The disk's old.sqp is empty, so "again" can only come from the file made in memory after the
    // erasure.
    EXPECT_EQ(Read("fido\\bases\\OLD.SQP"), "again");
}

// The copy is made in the layer while its target is on the disk, so the replacement crosses from
// one to the other. Afterwards the target reads as the new text and the copy's name is free.
TEST_F(OverDirectory, AReplacementPutsTheNewTextInPlace) {
    Write("grimtok.tmp", "ADDRESS 2:5020/2\r\n");
    TextFile copy{};
    AssignText(copy, S("grimtok.tmp"));
    ReplaceFile(copy, S("fido\\ventrix.cfg"));
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(Read("fido\\ventrix.cfg"), "ADDRESS 2:5020/2\r\n");
    EXPECT_FALSE(Exists("grimtok.tmp"));
    // Read and Exists have run since the replacement, so this also requires that they add no event
    // after it. The name shown keeps the disk's spelling, Ventrix.CFG, though the call gave it in
    // lower case.
    ASSERT_EQ(os->Timeline().back().kind, preview::TimelineEvent::Replace);
    EXPECT_EQ(os->Shown(os->Timeline().back().key), "fido/Ventrix.CFG");
}

// Both handles are open before the write and neither is closed before the read, so the byte can
// pass only through contents the two share. Handles with buffers or copies of their own would fail
// here.
TEST_F(OverDirectory, TwoHandlesOfOneFileSeeEachOthersWrites) {
    RecordFile a{}, b{};
    AssignFile(a, S("grimtok.log"));
    AssignFile(b, S("GRIMTOK.LOG"));
    OpenRecords(a, 1);
    OpenRecords(b, 1);
    SeekRecord(a, 0);
    WriteRecord(a, "O");
    // Zero to begin with, so a read that brings nothing cannot pass for the 'O'.
    char c = 0;
    SeekRecord(b, 0);
    ReadRecord(b, &c);
    EXPECT_EQ(c, 'O');
    CloseFile(a);
    CloseFile(b);
    EXPECT_EQ(TakeIoResult(), 0);
}

// Three sources of time are tried in turn: a file of the disk keeps the time the fixture gave it,
// the clock stands still but for sleeps, and a file made in the layer is dated by that clock.
TEST_F(OverDirectory, TimesComeFromTheDiskOrTheStillClock) {
    TextFile t{};
    int32_t time = 0;
    AssignText(t, S("fido\\bases\\old.sqp"));
    OpenTextRead(t);
    FileModifiedTime(t, time);
    CloseText(t);
    EXPECT_EQ(UnpackFileTime(time).year, 2020);
    EXPECT_EQ(UnpackFileTime(time).second, 10);

    int32_t h = 0, m = 0, s = 0, hundredths = 0;
    LocalTimeOfDay(h, m, s, hundredths);
    EXPECT_EQ((std::vector<int32_t>{h, m, s, hundredths}), (std::vector<int32_t>{10, 0, 0, 37}));
    // From 10:00:00.37, a sleep of 0.65 s gives 10:00:01.02, so the hundredths go from 37 to 2 and
    // the second is carried.
    SleepMilliseconds(650);  // no real sleep: the clock moves on
    LocalTimeOfDay(h, m, s, hundredths);
    EXPECT_EQ((std::vector<int32_t>{h, m, s, hundredths}), (std::vector<int32_t>{10, 0, 1, 2}));

    Write("made.txt", "x");
    AssignText(t, S("made.txt"));
    OpenTextRead(t);
    FileModifiedTime(t, time);
    CloseText(t);
    DateTimeParts p = UnpackFileTime(time);
    EXPECT_EQ((std::vector<int32_t>{p.year, p.month, p.day, p.hour}), (std::vector<int32_t>{2026, 6, 16, 10}));
}

// The letters the product's writer makes are told to the preview with
// what the writer was given, and the file it made.
struct LetterCase {
    // True for a packet (.pkt), false for a stored message (.msg).
    bool packet;
    // Written here in UTF-8 and turned into code page 866 for the writer. The subject and the
    // address are passed on as they are, so a case must keep those two in ASCII.
    const char* to;
    const char* subject;
    const char* address;
    LetterKind kind;
};

// Built on OverDirectory, so each letter is also held to leaving the disk untouched.
class LettersOverDirectory : public OverDirectory, public testing::WithParamInterface<LetterCase> {};

// Collects what the run tells its listener. The listener is a plain function with a context
// pointer, so Hear is static and gets its object back from that pointer. The strings are copied
// during the call, and nothing here points into the event afterwards.
struct HeardLetters {
    std::vector<LetterKind> kinds;
    std::vector<std::vector<std::string>> letters;  // address, to, subject, area, file
    static void Hear(void* context, const RunEvent& e) {
        // The letter pointer is followed only after this test, since other kinds of event reach
        // the same listener.
        if (e.kind != RunEventKind::LetterWritten) return;
        const LetterEvent& l = *e.letter;
        HeardLetters& heard = *static_cast<HeardLetters*>(context);
        heard.kinds.push_back(static_cast<LetterKind>(l.kind));
        heard.letters.push_back({T(*l.address), T(*l.toName), T(*l.subject), T(*l.area), T(*l.file)});
    }
};

TEST_P(LettersOverDirectory, AreToldWithWhatTheWriterWasGiven) {
    const LetterCase& c = GetParam();
    // Settings and Run are globals, so the case sets the fields it depends on before it calls the
    // writer.
    Settings.MakePkt = c.packet;
    Settings.WherePut = S("fido");
    ::Run.NodeAddress = S("2:5020/1.7");
    ::Run.LastMessageNumber = 0;
    HeardLetters heard;
    ListenToRun(&HeardLetters::Hear, &heard);
    LetterResult result{};
    Outcome o = WriteLetter(c.kind, S(Cp866(c.to)), S(c.subject), S(c.address), S(Cp866("RU.ТЕСТ")), result);
    // The listener is removed before the first ASSERT. A failed ASSERT returns from the test at
    // once, and the run would be left with a pointer to a local that is gone.
    ListenToRun(nullptr, nullptr);
    ASSERT_EQ(o, Outcome::GoOn);
    ASSERT_EQ(result, LetterResult::Written);
    // LetterBaseName is read after the letter is written, as it names that letter's file; only the
    // extension depends on the form.
    const std::string name = "fido\\" + T(::Run.LetterBaseName) + (c.packet ? ".pkt" : ".msg");
    // An ASSERT, because letters[0] is read below and must exist.
    ASSERT_EQ(heard.letters.size(), 1u);
    EXPECT_EQ(heard.kinds, std::vector<LetterKind>{c.kind});
    EXPECT_EQ(heard.letters[0],
              (std::vector<std::string>{c.address, Cp866(c.to), c.subject, Cp866("RU.ТЕСТ"), name}));
    EXPECT_FALSE(Read(name).empty());
}

// The kind's number is the index into the array, so the array must keep the order of LetterKind. A
// packet with a notice becomes PacketNotice. GoogleTest wants names of letters, digits and
// underscores that do not repeat within the suite.
std::string CaseName(const testing::TestParamInfo<LetterCase>& info) {
    const char* const kinds[] = {"Request", "Notice", "Subscribe"};
    return std::string(info.param.packet ? "Packet" : "StoredMessage") + kinds[static_cast<int>(info.param.kind)];
}

// Two forms by three kinds make six cases. CaseName looks at the form and the kind alone, so a
// second case of the same pair would need a wider name. Between them the cases cover point
// addresses, an empty subject and a name outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    BothFormsEveryKind, LettersOverDirectory,
    testing::Values(LetterCase{false, "AreaFix", "Sekret", "2:5020/2", LetterKind::Request},
                    LetterCase{false, "Иван Петров", "Echoarea killed.", "2:5020/2.5", LetterKind::Notice},
                    LetterCase{false, "AreaFix", "Sekret", "2:5020/2", LetterKind::Subscribe},
                    LetterCase{true, "AreaFix", "", "2:463/10.1", LetterKind::Request},
                    LetterCase{true, "SysOp", "Echoarea killed.", "1:100/1", LetterKind::Notice},
                    LetterCase{true, "AreaFix", "", "2:463/10.1", LetterKind::Subscribe}),
    CaseName);

// The text and the JSON name the kind of every letter, and of every group
// of the queue.
TEST(Output, NamesTheKindOfEveryLetterAndOfEveryQueuedGroup) {
    // The run and the state are filled in by hand, with no layer and no log, so only the two
    // writers are under test.
    preview::RunPreview run;
    run.letters = {{"2:5020/2", "AreaFix", "pw", "RU.A", LetterKind::Request, "fido\\2.msg"},
                   {"2:5020/2", "SysOp", "Echoarea killed.", "RU.A", LetterKind::Notice, "fido\\3.msg"},
                   {"2:5020/3", "AreaFix", "pw3", "RU.B", LetterKind::Subscribe, "fido\\4.msg"}};
    // Each letter gets a step that carries its index, from 0, beside a number counted from 1.
    for (size_t i = 0; i < run.letters.size(); ++i) run.steps.push_back({preview::RunStep::Letter, i + 1, i});
    preview::NodeState state;
    state.day = 20260616;
    state.queue = {{"RU.A", GroupKind::Unsubscribe, {"2:5020/4"}}, {"RU.B", GroupKind::Subscribe, {"2:5020/5"}}};
    // The report holds pointers to the run and the state, so both must outlive the calls that
    // write it.
    const preview::Report report{20260616, "/node", &run, &state};

    std::ostringstream text;
    preview::WriteText(text, report, preview::Encoding::Utf8);
    // Requests and subscriptions read alike but for the sign before the area: -RU.A asks to leave
    // it, +RU.B to join it. The last string spans two lines, so the queue's groups must also stand
    // next to each other in this order.
    for (const char* line : {"  letter   fido\\2.msg: AreaFix request to AreaFix at 2:5020/2, subject \"pw\": -RU.A\n",
                             "  letter   fido\\3.msg: notice to SysOp at 2:5020/2 about RU.A\n",
                             "  letter   fido\\4.msg: AreaFix request to AreaFix at 2:5020/3, subject \"pw3\": +RU.B\n",
                             "\n  RU.A: 2:5020/4\n  RU.B (to subscribe again): 2:5020/5\n"}) {
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
    }

    std::ostringstream json;
    preview::WriteJson(json, report, preview::Encoding::Utf8);
    // The queue is matched by whole objects, so that its "subscribe" cannot be confused with the
    // kind of a letter.
    for (const char* field : {"\"area\": \"RU.A\", \"kind\": \"request\"", "\"area\": \"RU.A\", \"kind\": \"notice\"",
                              "\"area\": \"RU.B\", \"kind\": \"subscribe\"",
                              "{\"area\": \"RU.A\", \"kind\": \"unsubscribe\", \"addresses\": [\"2:5020/4\"]}",
                              "{\"area\": \"RU.B\", \"kind\": \"subscribe\", \"addresses\": [\"2:5020/5\"]}"}) {
        EXPECT_NE(json.str().find(field), std::string::npos) << field << "\n" << json.str();
    }
}

// The log's last run, read back from a log that the product's own log and
// reporter write in the layer, run after run: where a run begins and ends,
// and what each entry says.
struct LogWriter {
    // The cases write their logs through these calls, one for each sort of line, so the reader is
    // tried on the product's own wording and not on a copy of it.
    void Separator() { Log(RunSeparator); }
    void Settings() { Log(SettingsHeader); }
    void Dead(const std::string& area) { Log(DeadAreaFound, area); }
    void Needed(const std::string& address, const std::string& area) { Log(LettersNeeded, address, area); }
    void Made(const std::string& address) { Log(LettersCreated, address); }
    void Flag() { Log(FlagCreated, "fido\\grimtok.flg"); }
    void Removed(const std::string& area) { Log(DeadAreaRemoved, area); }
    // A report; from the store, one that allows it asks for the run redone.
    void Reported(Report r, const std::string& text, bool fromStore = false) {
        ::Run.RunFromStore = fromStore;
        // The outcome is dropped on purpose: what matters here is the lines the report leaves in
        // the log.
        static_cast<void>(ReportError(r, S(Cp866(text))));
        ::Run.RunFromStore = false;
    }
    // Moves the layer's clock on by 86,400,000 ms without waiting, so the next run is dated a day
    // later at the same hour.
    void NextDay() { SleepMilliseconds(24 * 60 * 60 * 1000); }
    // Arguments are given in UTF-8 and logged in code page 866; a kind that needs fewer than two
    // leaves the rest empty.
    void Log(LogEventKind kind, const std::string& s1 = "", const std::string& s2 = "") {
        ASSERT_EQ(LogEventText(kind, S(Cp866(s1)), S(Cp866(s2))), Outcome::GoOn);
    }
};

struct LastRunCase {
    const char* name;
    // Writes one or more runs. The expected moment and entries are those of the last run alone.
    std::function<void(LogWriter&)> runs;
    const char* began;  // as MomentText shows it
    std::vector<std::string> entries;
};

class LastRunOfLog : public OverDirectory, public testing::WithParamInterface<LastRunCase> {};

// An entry as a case expects it.
std::string Told(const preview::LoggedEntry& e) {
    // Turns an entry into one line of UTF-8, so a failed comparison prints readable lists. Letters
    // that were needed but never logged as created get "not made" at the end. Entries of kind
    // Other leave the switch and are shown as "line".
    switch (e.kind) {
        case preview::LoggedEntry::Dead: return "dead " + preview::Utf8(e.area);
        case preview::LoggedEntry::Letters:
            return "letters " + e.address + " " + preview::Utf8(e.area) + (e.made ? "" : " not made");
        case preview::LoggedEntry::Removed: return "removed " + preview::Utf8(e.area);
        case preview::LoggedEntry::Flag: return "flag";
        case preview::LoggedEntry::Message:
            return (e.warning ? "warning " : "error ") + std::to_string(e.number) + " " + preview::Utf8(e.text);
        case preview::LoggedEntry::Notice: return "notice " + preview::Utf8(e.text);
        case preview::LoggedEntry::Other: break;
    }
    return "line " + preview::Utf8(e.text);
}

TEST_P(LastRunOfLog, BeginsWhereTheRunBeganAndTellsWhatItDid) {
    // The reset comes before the log's name and the error switch are set, or it could undo them.
    ResetSettings();
    ::Run.ErrorsToLog = true;
    // The fixture has already put "old" in this file, so every case's log begins with a line that
    // belongs to no run, and it must not turn up among the entries.
    Settings.LogFile = S("grimtok.log");
    LogWriter log;
    GetParam().runs(log);
    // The qualifier is needed: inside this test the bare name means the fixture class.
    const preview::LoggedRun run = preview::LastRunOfLog(Read("grimtok.log"));
    ASSERT_TRUE(run.found);
    EXPECT_EQ(preview::MomentText(run.began), GetParam().began);
    std::vector<std::string> told;
    for (const preview::LoggedEntry& e : run.entries) told.push_back(Told(e));
    EXPECT_EQ(told, GetParam().entries);
}

// The clock of the layer stands at 2026-06-16 10:00:00 UTC and moves on
// by what is slept: a day a run.
INSTANTIATE_TEST_SUITE_P(
    Runs, LastRunOfLog,
    testing::Values(
        LastRunCase{"EverythingARunLogs",
                    [](LogWriter& l) {
                        l.Separator();
                        l.Settings();
                        l.Dead("RU.MODEM");
                        l.Dead("RU.ГОРЕ");
                        l.Needed("2:5020/1", "RU.MODEM");
                        l.Made("2:5020/1");
                        // No Made follows for this address, so its entry ends in "not made", while
                        // the letters to 2:5020/1 are matched with the line that says they were
                        // created.
                        l.Needed("2:5020/1.1", "RU.ГОРЕ");
                        l.Reported(Report::SubscriberListFault, "RU.ГОРЕ");
                        l.Flag();
                        l.Removed("RU.OLD");
                        l.Reported(Report::BaseFileNotErased, "fido\\bases\\old.sqd");
                    },
                    "2026-06-16 10:00:00",
                    {"dead RU.MODEM", "dead RU.ГОРЕ", "letters 2:5020/1 RU.MODEM", "letters 2:5020/1.1 RU.ГОРЕ not made",
                     "warning 8 Ошибка анализа описания подписчиков эхи RU.ГОРЕ", "flag", "removed RU.OLD",
                     "warning 41 Не удается стереть файл базы сообщений fido\\bases\\old.sqd"}},
        LastRunCase{"AQuietRunFromTheStoreWritesNoSeparator",
                    [](LogWriter& l) {
                        // The second run logs nothing but its settings header. That header alone
                        // must begin it, so the list is empty and RU.MODEM stays with the day
                        // before.
                        l.Separator();
                        l.Settings();
                        l.Dead("RU.MODEM");
                        l.NextDay();
                        l.Settings();
                    },
                    "2026-06-17 10:00:00", {}},
        LastRunCase{"ARunRedoneFromARecompiledStoreIsOneRun",
                    [](LogWriter& l) {
                        l.Settings();
                        l.NextDay();
                        // With true the report also logs the notice that the files are compiled
                        // again. The separator and the settings after it continue the same run,
                        // which therefore begins at the error and not at the header.
                        l.Reported(Report::ListFileMissing, "forever.lst", true);
                        l.Separator();
                        l.Settings();
                        l.Dead("RU.MODEM");
                    },
                    "2026-06-17 10:00:00",
                    {"error 38 Отсутствует подключаемый в grimtok.cfg файл forever.lst",
                     "notice Попытка перекомпиляции файлов!", "dead RU.MODEM"}},
        LastRunCase{"ARedoneRunOfTheStoreWritesItsSettingsAgain",
                    [](LogWriter& l) {
                        // Here the settings header stands twice within one run, on either side of
                        // the redo notice, and the second must not cut off the error and the
                        // notice before it.
                        l.NextDay();
                        l.Separator();
                        l.Settings();
                        l.Reported(Report::FlagNotCreated, "", true);
                        l.Settings();
                        l.Removed("RU.OLD");
                    },
                    "2026-06-17 10:00:00",
                    {"error 32 Не удается создать флаг.", "notice Попытка перекомпиляции файлов!", "removed RU.OLD"}},
        LastRunCase{"ARedoneRunThatStoppedAtOnceKeepsNoLaterRun",
                    [](LogWriter& l) {
                        // The first run ends right at its redo notice, so the settings of the 17th
                        // directly follow that notice and still begin a run of their own. The last
                        // run starts with its error on the 18th, two days on, and RU.MODEM is not
                        // part of it.
                        l.Settings();
                        l.Reported(Report::FlagNotCreated, "", true);
                        l.NextDay();
                        l.Settings();
                        l.Dead("RU.MODEM");
                        l.NextDay();
                        l.Reported(Report::FlagNotCreated, "", true);
                        l.Separator();
                        l.Settings();
                    },
                    "2026-06-18 10:00:00",
                    {"error 32 Не удается создать флаг.", "notice Попытка перекомпиляции файлов!"}},
        LastRunCase{"AnErrorEndsItsRun",
                    [](LogWriter& l) {
                        // This report does not ask for the run to be redone, so the settings that
                        // follow begin a new run and the disk error is left with the old one.
                        l.Settings();
                        l.Reported(Report::DiskError, "");
                        l.NextDay();
                        l.Settings();
                        l.Dead("RU.MODEM");
                    },
                    "2026-06-17 10:00:00", {"dead RU.MODEM"}},
        LastRunCase{"ARunStoppedBeforeItsSettingsBeginsAtItsMessage",
                    [](LogWriter& l) {
                        l.Settings();
                        l.Dead("RU.MODEM");
                        l.NextDay();
                        // The run stops before it logs any settings, so the message itself has to
                        // mark where it begins.
                        l.Reported(Report::LinkInPlaceOfOwnFile, "grimtok.trp");
                    },
                    "2026-06-17 10:00:00",
                    {"error 39 Вместо служебного файла программы найдена ссылка grimtok.trp"}},
        LastRunCase{"AMessageIsTheLongestThatBeginsTheLine",
                    [](LogWriter& l) {
                        l.Separator();
                        // A shorter message that also fits the start of the line must not win: the
                        // number has to be 15, and the text keeps the line number at its end.
                        static_cast<void>(ReportAtLine(Report::DayAreaNameTooLong, 7));
                    },
                    "2026-06-16 10:00:00",
                    {"error 15 Слишком длинное имя эхи параметра Day в файле grimtok.cfg. Строка 7"}},
        LastRunCase{"ALineOfNoKindIsShownAsItIs",
                    [](LogWriter& l) {
                        l.Settings();
                        TextFile t{};
                        AssignText(t, S("grimtok.log"));
                        AppendText(t);
                        // Appended past the product's log, so the line has none of its form. The
                        // count of 14 is twelve characters with the line end's two.
                        WriteTextBytes(t, reinterpret_cast<const uint8_t*>("someone else\r\n"), 14);
                        CloseText(t);
                    },
                    "2026-06-16 10:00:00", {"line someone else"}}),
    [](const testing::TestParamInfo<LastRunCase>& info) { return std::string(info.param.name); });

// GoogleTest registers the cases above as Runs/LastRunOfLog, so this plain suite can bear the same
// name without sharing their fixture.
TEST(LastRunOfLog, AnEmptyLogHoldsNoRun) {
    EXPECT_FALSE(preview::LastRunOfLog("").found);
    // Blank lines are not a run either.
    EXPECT_FALSE(preview::LastRunOfLog("\r\n\r\n").found);
}

// Configuration files in UTF-8, told from those in code page 866.
TEST(LooksLikeUtf8, OnlyWellFormedUtf8WithALetterBeyondAscii) {
    // The row with the byte order mark is true although the rest of it is ASCII: the mark is
    // itself a character beyond ASCII.
    struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"LINK 2:5020/1 ~SysOp #pw\r\n", false},                     // ASCII alone is both
        {"LINK 2:5020/1 ~\"Иван Петров\" #pw\r\n", true},            // UTF-8
        {Cp866("LINK 2:5020/1 ~\"Иван Петров\" #pw\r\n"), false},     // code page 866
        {Cp866("; рассылка\r\n"), false},                            // р а: a lead byte, then no continuation
        {"\xC9\xCD\xBB", false},                                    // box drawing ╔═╗: leads without continuations
        {"\xEF\xBB\xBFPATH fido\r\n", true},                         // a byte order mark
        {"\xC0\x80", false},                                         // an overlong NUL
        {"\xED\xA0\x80", false},                                     // a surrogate
        {"\xF4\x90\x80\x80", false},                                 // beyond U+10FFFF
        {"ok \xD0", false},                                          // cut short at the end
        {"Иван " + Cp866("Петров"), false},                          // UTF-8 and code page 866 mixed
    };
    // Counting continuation bytes is not enough for these rows, as the decoded value matters too:
    // C0 80 would give 0 in two bytes, ED A0 80 gives D800, and F4 90 80 80 gives 110000, one past
    // the last code point.
    for (const auto& c : cases) EXPECT_EQ(preview::LooksLikeUtf8(c.bytes), c.utf8) << c.bytes;
}

// The whole upper half of code page 866, as iconv has it.
TEST(Utf8, ConvertsEveryCharacterOfCodePage866) {
    std::string all;
    // The counter is an int because a char could never reach 0x100 and the loop would not end.
    // Control characters below 0x20 are left out.
    for (int c = 0x20; c < 0x100; ++c) all.push_back(static_cast<char>(c));
    // The four pieces follow the code page: 0x20 to 0x7F, 0x80 to 0xAF, 0xB0 to 0xDF and 0xE0 to
    // 0xFF. The small Russian letters are split by the box drawing, with п at 0xAF and р at 0xE0.
    std::string expected =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f"
        "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
        "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00a0";
    EXPECT_EQ(preview::Utf8(all), expected);
}

}  // namespace
