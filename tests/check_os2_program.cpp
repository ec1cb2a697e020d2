// The OS/2 program in its form, read from the file as OS/2's loader reads
// it: an LX program module named GRIMTOKO behind a DOS stub, with a code,
// a data and a stack object, the entry in the code and the stack pointer
// at the top of the stack, a page map that covers each object from pages
// inside the file, and fixups that are all imports by ordinal from
// DOSCALLS, its only import module.
//
//     check_os2_program grimtoko.exe
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The DOSCALLS services by their ordinals, as the system's documentation
// numbers them.
const std::map<uint32_t, std::string> Doscalls = {
    {219, "DosSetPathInfo"}, {223, "DosQueryPathInfo"}, {224, "DosQueryHType"},
    {229, "DosSleep"},       {230, "DosGetDateTime"},   {234, "DosExit"},
    {254, "DosResetBuffer"},
    {256, "DosSetFilePtr"}, {257, "DosClose"},       {259, "DosDelete"},      {263, "DosFindClose"},
    {264, "DosFindFirst"},  {265, "DosFindNext"},  {271, "DosMove"},        {272, "DosSetFileSize"}, {273, "DosOpen"},
    {279, "DosQueryFileInfo"}, {281, "DosRead"},     {282, "DosWrite"},
};
// What the program cannot do without: open, read, write, end.
const uint32_t NeededOrdinals[] = {273, 281, 282, 234};

constexpr uint32_t PageSize = 4096;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Holds the whole file and reads numbers from it with the low byte first. Each read ends in Byte,
// which checks the position, so a bad offset or length taken from a header ends in a Failure
// instead of a read beyond the vector.
class File {
  public:
    explicit File(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t Size() const { return bytes_.size(); }
    uint32_t U8(size_t at) const { return Byte(at); }
    uint32_t U16(size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
    uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
    std::string Text(size_t at, size_t n) const {
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(Byte(at + i)));
        return s;
    }

  private:
    uint32_t Byte(size_t at) const {
        if (at >= bytes_.size()) throw Failure("the file ends inside a table");
        return bytes_[at];
    }
    std::vector<uint8_t> bytes_;
};

// The message is built before the call even when the condition holds, so an expression inside it
// must be valid on the good path too.
void Expect(bool holds, const std::string& what) {
    if (!holds) throw Failure(what);
}

// The first five 32-bit words of a 24-byte object table entry. firstPage counts from 1 in the
// module's page map.
struct Object {
    uint32_t size, base, flags, firstPage, pages;
};

constexpr uint32_t Readable = 0x1, Writable = 0x2, Executable = 0x4, Big = 0x2000;

// Gives the report line when the file passes and throws Failure at the first check that does not
// hold. The order matters: the object count is settled before objects[0] to objects[2] are used,
// and the shift is bounded before a page offset is shifted by it.
std::string Check(const File& f) {
    Expect(f.Text(0, 2) == "MZ", "no DOS stub");
    // By convention a relocation table offset of 0x40 or more tells that the word at 0x3C points
    // to a newer header.
    Expect(f.U16(0x18) >= 0x40, "the DOS stub does not announce a new executable");
    const size_t lx = f.U32(0x3C);
    Expect(f.Text(lx, 2) == "LX", "no LX header where the DOS stub points");
    // Reads a 32-bit header field by its offset from the LX header. The table offsets kept in such
    // fields count from that header too, except the one at 0x80, which counts from the start of
    // the file.
    auto h = [&](uint32_t field) { return f.U32(lx + field); };
    Expect(f.U8(lx + 2) == 0 && f.U8(lx + 3) == 0 && h(0x04) == 0, "not little-endian LX of format level 0");
    const uint32_t cpu = f.U16(lx + 0x08);
    Expect(cpu == 2 || cpu == 3, "not for the 80386 or 80486 family");
    Expect(f.U16(lx + 0x0A) == 1, "not for OS/2");
    const uint32_t flags = h(0x10);
    Expect((flags & 0x38000) == 0, "not a program module");
    Expect((flags & 0x2000) == 0, "marked not loadable");
    Expect((flags & 0x300) == 0x200, "not a text-mode program that may run in a window");
    // The fixup loop below accepts nothing but imports, so addresses within the program must
    // already be right for the objects' base addresses.
    Expect((flags & 0x10) != 0, "internal fixups not applied, yet no internal fixup is in the file");
    Expect(h(0x28) == PageSize, "pages are not 4 KB");
    const uint32_t shift = h(0x2C);
    Expect(shift < 16, "page offset shift out of range");

    // Objects: code, data, stack.
    const uint32_t objectCount = h(0x44);
    Expect(objectCount == 3, "not three objects (code, data, stack)");
    std::vector<Object> objects;
    for (uint32_t i = 0; i < objectCount; ++i) {
        size_t at = lx + h(0x40) + size_t{i} * 24;
        objects.push_back({f.U32(at), f.U32(at + 4), f.U32(at + 8), f.U32(at + 12), f.U32(at + 16)});
    }
    const Object& code = objects[0];
    const Object& data = objects[1];
    const Object& stack = objects[2];
    Expect((code.flags & (Readable | Writable | Executable | Big)) == (Readable | Executable | Big),
           "object 1 is not 32-bit code, readable and executable only");
    Expect((data.flags & (Readable | Writable | Executable | Big)) == (Readable | Writable | Big),
           "object 2 is not 32-bit data, readable and writable only");
    Expect((stack.flags & (Readable | Writable | Executable | Big)) == (Readable | Writable | Big),
           "object 3 is not a 32-bit stack, readable and writable only");
    // Each object must begin at a 64 KB boundary at or after the end of the one before. With base
    // 0x10000 and size 0x1234 the end is 0x11234, so the next base can be 0x20000 at the earliest.
    uint32_t end = 0x10000;
    for (const Object& o : objects) {
        Expect(o.base % 0x10000 == 0 && o.base >= end && o.size > 0, "objects not in order at 64 KB boundaries");
        end = o.base + o.size;
    }

    // Entry and stack.
    Expect(h(0x18) == 1 && h(0x1C) < code.size, "the entry is not inside the code object");
    // The stack grows downwards, so the starting offset equals the object's size and the first
    // push lands just below it. The object has no pages in the map.
    Expect(h(0x20) == 3 && h(0x24) == stack.size && stack.pages == 0,
           "the stack pointer does not start at the top of the stack object");
    Expect(h(0x94) == 2, "the data object is not the automatic data");

    // Page map: each object's pages in turn, inside the object and the file.
    const uint32_t pageCount = h(0x14);
    uint32_t next = 1;
    for (const Object& o : objects) {
        if (o.pages == 0) continue;
        Expect(o.firstPage == next, "page map out of order");
        // Allows at most the size rounded up to whole pages. For 5000 bytes, two pages pass (8192
        // < 9096) and three fail (12288). Fewer pages than that are accepted.
        Expect(size_t{o.pages} * PageSize < size_t{o.size} + PageSize, "more pages than the object holds");
        next += o.pages;
    }
    Expect(next - 1 == pageCount, "pages of the objects do not add up to the module's");
    size_t physical = 0;
    for (uint32_t p = 0; p < pageCount; ++p) {
        size_t at = lx + h(0x48) + size_t{p} * 8;
        uint32_t offset = f.U32(at), size = f.U16(at + 4), kind = f.U16(at + 6);
        Expect(kind == 0 || kind == 3, "a page neither in the file nor zero-filled");
        if (kind == 0) {
            Expect(size > 0 && size <= PageSize, "a page of no size or more than 4 KB");
            // The offset is widened before the shift so that high bits are not lost. With a shift
            // of 2, offset 0x100 means 0x400 bytes after the start of the page data.
            size_t from = size_t{h(0x80)} + (size_t{offset} << shift);
            Expect(from + size <= f.Size(), "a page lies outside the file");
            ++physical;
        }
    }

    // Module name and import module.
    const size_t names = lx + h(0x58);
    Expect(f.Text(names + 1, f.U8(names)) == "GRIMTOKO" && f.U16(names + 1 + f.U8(names)) == 0,
           "the module is not named GRIMTOKO");
    Expect(h(0x74) == 1, "not one import module");
    const size_t imports = lx + h(0x70);
    Expect(f.Text(imports + 1, f.U8(imports)) == "DOSCALLS", "the import module is not DOSCALLS");

    // Fixups: every record an import by ordinal from DOSCALLS into a
    // 32-bit field inside its page (or running into it from the one before).
    const size_t pageTable = lx + h(0x68);
    const size_t records = lx + h(0x6C);
    const uint32_t recordsSize = h(0x70) - h(0x6C);
    // The table has one entry more than there are pages. Entry p and the entry after it bound the
    // records of page p, so the last one must equal the size of all records.
    Expect(f.U32(pageTable) == 0 && f.U32(pageTable + size_t{pageCount} * 4) == recordsSize,
           "the fixup page table does not span the fixup records");
    std::set<uint32_t> used;
    size_t fixups = 0;
    std::set<int32_t> fromBefore;  // fields of the page before that run into this one, by their offset there
    for (uint32_t p = 0; p < pageCount; ++p) {
        uint32_t from = f.U32(pageTable + size_t{p} * 4), to = f.U32(pageTable + size_t{p} * 4 + 4);
        Expect(from <= to && to <= recordsSize, "fixup page table out of order");
        std::set<int32_t> arriving, runningOn;
        for (size_t at = records + from; at < records + to;) {
            uint32_t source = f.U8(at), target = f.U8(at + 1);
            Expect(source == 0x07 || source == 0x08, "a fixup that is not a 32-bit offset or self-relative");
            // Bit 0x80 only chooses an 8-bit ordinal over a 16-bit one and is masked out; any
            // other extra bit fails, since it could change the record's layout.
            Expect((target & 0x7F) == 0x01, "a fixup that is not an import by ordinal, or with an addend");
            // The offset is signed: 0xFFFE is -2, a field that began two bytes before this page.
            // At -4 a four-byte field would lie wholly in the page before, hence the limit of -3.
            int32_t offset = static_cast<int16_t>(f.U16(at + 2));
            Expect(offset >= -3 && offset < static_cast<int32_t>(PageSize), "a fixup outside its page");
            // Turned into the offset on the page before, to match runningOn there. A field at 4094
            // is recorded as 4094 on its first page and as -2 on the next, and -2 + 4096 gives
            // 4094 again.
            if (offset < 0) arriving.insert(offset + static_cast<int32_t>(PageSize));
            // A field at 4092 still ends on the page's last byte; from 4093 on it crosses into the
            // next page.
            if (offset > static_cast<int32_t>(PageSize) - 4) runningOn.insert(offset);
            Expect(f.U8(at + 4) == 1, "a fixup from another module than DOSCALLS");
            uint32_t ordinal = (target & 0x80) != 0 ? f.U8(at + 5) : f.U16(at + 5);
            Expect(Doscalls.count(ordinal) == 1, "a fixup to ordinal " + std::to_string(ordinal) +
                                                     ", no service of DOSCALLS the program uses");
            used.insert(ordinal);
            at += (target & 0x80) != 0 ? 6 : 7;
            Expect(at <= records + to, "a fixup record runs past its page's");
            // A field across two pages has a record on both; only the one where it begins is
            // counted.
            if (offset >= 0) ++fixups;
        }
        Expect(arriving == fromBefore, "a field across two pages is not fixed up from both");
        fromBefore = runningOn;
    }
    Expect(fromBefore.empty(), "a field runs past the last page");
    // Each needed ordinal must also stand in Doscalls, because at() runs even when the import is
    // present and throws an exception that main does not catch.
    for (uint32_t needed : NeededOrdinals) {
        Expect(used.count(needed) == 1, Doscalls.at(needed) + " is not imported");
    }

    std::string report = "LX program GRIMTOKO: objects of " + std::to_string(code.size) + " bytes of code, " +
                         std::to_string(data.size) + " of data, " + std::to_string(stack.size) + " of stack; " +
                         std::to_string(physical) + " of " + std::to_string(pageCount) + " pages in the file; " +
                         std::to_string(fixups) + " fixups to DOSCALLS:";
    for (uint32_t o : used) report += " " + Doscalls.at(o) + "(" + std::to_string(o) + ")";
    return report;
}

}  // namespace

// Ends with 0 and the report on standard output when the program passes, 1 when the file cannot be
// opened or fails a check, and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: check_os2_program grimtoko.exe\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        std::cout << Check(File(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}))) << "\n";
    } catch (const Failure& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
