// Writes the OS/2 program as an LX module, the 32-bit linear executable of
// OS/2 2.0 and later, from the program linked for OS/2's flat model by
// os2_flat.ld: an ELF executable for the i386 whose code and data stand at
// the addresses where their objects load, with the link's relocations kept
// and the DOSCALLS services left unresolved.
//
//     write_lx [--stack BYTES] PROGRAM.elf MODULE.exe
//
// The module's name is the file name of MODULE.exe without its extension,
// in capitals.  The file holds a DOS stub, the LX header, the loader
// section (object table, object page table, resident name table with the
// module's name, an empty entry table), the fixup section (fixup page
// table, fixup records, an import module table that names DOSCALLS alone,
// an import procedure table with no name) and the pages.  There are three
// objects: code (code and constants; readable, executable), data
// (readable, writable; its zeroed tail is not in the file) and stack
// (readable, writable, no pages; the stack pointer starts at its top).  A
// program always loads at its objects' own addresses, so the references
// inside it were resolved by the link and the module says so; the only
// fixups are the imports, each a call of a DOSCALLS service made into a
// fixup to the service's ordinal.
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PageSize = 4096;
// A program's objects start at 64 KB boundaries, the first at 64 KB.
constexpr uint32_t ObjectAlignment = 0x10000;
// A run's deepest calls take a few tens of kilobytes of stack.
constexpr uint32_t DefaultStackSize = 256 * 1024;

// The DOSCALLS services the OS/2 backend calls (platform/os2/doscalls.h),
// by their ordinals in DOSCALLS.
const std::map<std::string, uint16_t> DoscallsOrdinals = {
    {"DosSetPathInfo", 219},   {"DosQueryPathInfo", 223}, {"DosQueryHType", 224},
    {"DosSleep", 229},         {"DosGetDateTime", 230},   {"DosExit", 234},
    {"DosResetBuffer", 254},
    {"DosSetFilePtr", 256}, {"DosClose", 257},       {"DosDelete", 259},     {"DosFindClose", 263},
    {"DosFindFirst", 264},  {"DosFindNext", 265},  {"DosMove", 271},        {"DosSetFileSize", 272}, {"DosOpen", 273},
    {"DosQueryFileInfo", 279}, {"DosRead", 281},     {"DosWrite", 282},
};
constexpr const char* ImportModule = "DOSCALLS";

// Fixup source types and target flags of the LX format.
constexpr uint8_t SourceOffset32 = 0x07;
constexpr uint8_t SourceSelfRelative32 = 0x08;
constexpr uint8_t TargetImportByOrdinal = 0x01;
constexpr uint8_t TargetOrdinal8 = 0x80;

// Object flags.
constexpr uint32_t ObjectReadable = 0x0001;
constexpr uint32_t ObjectWritable = 0x0002;
constexpr uint32_t ObjectExecutable = 0x0004;
constexpr uint32_t ObjectBig = 0x2000;  // 32-bit

// Object page flags.
constexpr uint16_t PagePhysical = 0;
constexpr uint16_t PageZeroFilled = 3;

// Module flags: internal fixups applied; a text-mode program that runs in
// a window as well as full screen; the module type bits zero: a program.
constexpr uint32_t ModuleInternalFixupsApplied = 0x00000010;
constexpr uint32_t ModuleWindowCompatible = 0x00000200;

constexpr uint32_t LxHeaderSize = 0xC4;
constexpr uint32_t ObjectEntrySize = 24;
constexpr uint32_t PageEntrySize = 8;

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) Fail("the ELF file is cut short");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint32_t RoundUp(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

// ---- the linked program --------------------------------------------------

struct Segment {
    uint32_t address = 0;
    uint32_t memorySize = 0;
    std::vector<uint8_t> bytes;  // the initialized part

    bool Holds(uint32_t at, uint32_t count) const {
        return at >= address && at - address <= bytes.size() && bytes.size() - (at - address) >= count;
    }
};

struct ImportSite {
    uint32_t address;
    uint8_t sourceType;
    uint16_t ordinal;
};

struct LinkedProgram {
    Segment code, data;
    uint32_t entry = 0;
    std::vector<ImportSite> imports;
};

Segment ReadSegment(const std::vector<uint8_t>& elf, const Elf32_Phdr& p) {
    if (p.p_offset > elf.size() || elf.size() - p.p_offset < p.p_filesz) Fail("a segment lies outside the file");
    if (p.p_vaddr % ObjectAlignment != 0) Fail("a segment does not start at a 64 KB boundary");
    Segment s;
    s.address = p.p_vaddr;
    s.memorySize = p.p_memsz;
    s.bytes.assign(elf.begin() + p.p_offset, elf.begin() + p.p_offset + p.p_filesz);
    return s;
}

std::string SymbolName(const std::vector<uint8_t>& elf, const Elf32_Shdr& strtab, uint32_t at) {
    if (at >= strtab.sh_size) Fail("a symbol name lies outside its table");
    size_t start = strtab.sh_offset + at;
    size_t end = start;
    while (end < elf.size() && elf[end] != 0) ++end;
    return std::string(elf.begin() + start, elf.begin() + end);
}

// The calls of DOSCALLS services: relocations against undefined symbols
// in the sections that load.
void ReadImports(const std::vector<uint8_t>& elf, const Elf32_Ehdr& h, LinkedProgram& program) {
    auto section = [&](uint32_t i) {
        if (i >= h.e_shnum) Fail("a section index lies outside the table");
        return At<Elf32_Shdr>(elf, h.e_shoff + size_t{i} * h.e_shentsize);
    };
    for (uint32_t i = 0; i < h.e_shnum; ++i) {
        Elf32_Shdr rel = section(i);
        if (rel.sh_type == SHT_RELA) Fail("relocations with addends are not of the i386");
        if (rel.sh_type != SHT_REL || (section(rel.sh_info).sh_flags & SHF_ALLOC) == 0) continue;
        Elf32_Shdr symtab = section(rel.sh_link);
        Elf32_Shdr strtab = section(symtab.sh_link);
        for (uint32_t k = 0; k < rel.sh_size / sizeof(Elf32_Rel); ++k) {
            auto r = At<Elf32_Rel>(elf, rel.sh_offset + size_t{k} * sizeof(Elf32_Rel));
            auto sym = At<Elf32_Sym>(elf, symtab.sh_offset + size_t{ELF32_R_SYM(r.r_info)} * sizeof(Elf32_Sym));
            if (sym.st_shndx != SHN_UNDEF) continue;  // resolved by the link where the objects load
            std::string name = SymbolName(elf, strtab, sym.st_name);
            auto known = DoscallsOrdinals.find(name);
            if (known == DoscallsOrdinals.end()) Fail("the program needs " + name + ", which is no DOSCALLS service");
            Segment* s = program.code.Holds(r.r_offset, 4) ? &program.code
                         : program.data.Holds(r.r_offset, 4) ? &program.data
                                                             : nullptr;
            if (s == nullptr) Fail("a call of " + name + " lies outside the program's bytes");
            uint8_t* site = s->bytes.data() + (r.r_offset - s->address);
            uint32_t linked;
            std::memcpy(&linked, site, 4);
            // The link resolved the unknown symbol as 0: what stands at the
            // site is the addend (minus the site's address when relative).
            uint8_t type;
            if (ELF32_R_TYPE(r.r_info) == R_386_PC32 && linked + r.r_offset == uint32_t(-4)) {
                type = SourceSelfRelative32;
            } else if (ELF32_R_TYPE(r.r_info) == R_386_32 && linked == 0) {
                type = SourceOffset32;
            } else {
                Fail("a reference to " + name + " is neither a call nor its address");
            }
            std::memset(site, 0, 4);  // the loader writes the service's address here
            program.imports.push_back({r.r_offset, type, known->second});
        }
    }
}

LinkedProgram ReadLinkedProgram(const std::vector<uint8_t>& elf) {
    auto h = At<Elf32_Ehdr>(elf, 0);
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS32 ||
        h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_type != ET_EXEC || h.e_machine != EM_386) {
        Fail("not an executable for the i386");
    }
    std::vector<Elf32_Phdr> loads;
    for (uint32_t i = 0; i < h.e_phnum; ++i) {
        auto p = At<Elf32_Phdr>(elf, h.e_phoff + size_t{i} * h.e_phentsize);
        if (p.p_type == PT_LOAD) loads.push_back(p);
    }
    if (loads.size() != 2 || (loads[0].p_flags & (PF_X | PF_W)) != PF_X ||
        (loads[1].p_flags & (PF_X | PF_W)) != PF_W) {
        Fail("the program is not one code segment and one data segment (link it with os2_flat.ld)");
    }
    LinkedProgram program;
    program.code = ReadSegment(elf, loads[0]);
    program.data = ReadSegment(elf, loads[1]);
    if (program.code.address < ObjectAlignment ||
        program.data.address < program.code.address + program.code.memorySize) {
        Fail("the code must start at 64 KB and the data above it");
    }
    program.entry = h.e_entry;
    if (!program.code.Holds(program.entry, 1)) Fail("the entry lies outside the code");
    ReadImports(elf, h, program);
    return program;
}

// ---- the LX module -------------------------------------------------------

class Bytes {
  public:
    void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Text(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void Name(const std::string& s) {  // a length byte and the name
        U8(static_cast<uint32_t>(s.size()));
        Text(s);
    }
    void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.bytes_.begin(), b.bytes_.end()); }
    void Append(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    void PadTo(size_t size) { bytes_.resize(size, 0); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

struct Object {
    uint32_t virtualSize, base, flags, firstPage, pageCount;
};

struct Module {
    std::vector<Object> objects;
    Bytes pageTable;              // object page table
    Bytes pages;                  // the physical pages, in order
    std::vector<Bytes> fixups;    // fixup records, by module page
};

void AddFixup(Bytes& records, uint8_t sourceType, int32_t offset, uint16_t ordinal) {
    records.U8(sourceType);
    records.U8(TargetImportByOrdinal | (ordinal < 256 ? TargetOrdinal8 : 0));
    records.U16(static_cast<uint16_t>(static_cast<int16_t>(offset)));
    records.U8(1);  // the first (and only) import module
    if (ordinal < 256) {
        records.U8(ordinal);
    } else {
        records.U16(ordinal);
    }
}

// Adds an object made of a segment's pages; a page of zeros stays out of
// the file.
void AddObject(Module& m, const Segment& s, uint32_t flags, const std::vector<ImportSite>& imports) {
    uint32_t first = static_cast<uint32_t>(m.fixups.size());
    uint32_t count = RoundUp(static_cast<uint32_t>(s.bytes.size()), PageSize) / PageSize;
    m.objects.push_back({s.memorySize, s.address, flags, first + 1, count});
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* page = s.bytes.data() + size_t{i} * PageSize;
        uint32_t size = std::min<uint32_t>(PageSize, static_cast<uint32_t>(s.bytes.size()) - i * PageSize);
        bool zeros = true;
        for (uint32_t k = 0; k < size && zeros; ++k) zeros = page[k] == 0;
        m.pageTable.U32(zeros ? 0 : m.pages.Size());
        m.pageTable.U16(zeros ? 0 : size);
        m.pageTable.U16(zeros ? PageZeroFilled : PagePhysical);
        if (!zeros) m.pages.Append(page, size);
        m.fixups.emplace_back();
    }
    for (const ImportSite& site : imports) {
        if (!s.Holds(site.address, 4)) continue;
        uint32_t at = site.address - s.address;
        AddFixup(m.fixups[first + at / PageSize], site.sourceType, at % PageSize, site.ordinal);
        // A field that runs into the next page is fixed up from there too.
        if (at % PageSize + 4 > PageSize) {
            AddFixup(m.fixups[first + at / PageSize + 1], site.sourceType,
                     static_cast<int32_t>(at % PageSize) - static_cast<int32_t>(PageSize), site.ordinal);
        }
    }
}

// A DOS program that says what this file is and ends.
Bytes DosStub(uint32_t lxHeaderAt) {
    Bytes stub;
    stub.Text("MZ");
    stub.U16(lxHeaderAt % 512);  // bytes in the last 512-byte page
    stub.U16(1);                 // 512-byte pages
    stub.U16(0);                 // relocations
    stub.U16(4);                 // header paragraphs
    stub.U16(0x10);              // least extra paragraphs: room for the stack
    stub.U16(0xFFFF);            // most extra paragraphs
    stub.U16(0);                 // SS
    stub.U16(0x0140);            // SP
    stub.U16(0);                 // checksum
    stub.U16(0);                 // IP
    stub.U16(0);                 // CS
    stub.U16(0x40);              // relocation table: a new executable follows
    stub.U16(0);                 // overlay
    stub.PadTo(0x3C);
    stub.U32(lxHeaderAt);
    // push cs; pop ds; mov dx, message; mov ah, 9; int 21h; mov ax, 4C01h; int 21h
    const uint8_t code[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    stub.Append(code, sizeof code);
    stub.Text("This is an OS/2 program.\r\n$");
    stub.PadTo(lxHeaderAt);
    return stub;
}

Bytes WriteModule(const LinkedProgram& program, const std::string& name, uint32_t stackSize) {
    Module m;
    AddObject(m, program.code, ObjectReadable | ObjectExecutable | ObjectBig, program.imports);
    AddObject(m, program.data, ObjectReadable | ObjectWritable | ObjectBig, program.imports);
    uint32_t pageCount = static_cast<uint32_t>(m.fixups.size());
    uint32_t stackBase = RoundUp(program.data.address + program.data.memorySize, ObjectAlignment);
    m.objects.push_back({stackSize, stackBase, ObjectReadable | ObjectWritable | ObjectBig, pageCount + 1, 0});

    // Offsets are from the LX header, but for the pages'.
    Bytes loader;
    for (const Object& o : m.objects) {
        loader.U32(o.virtualSize);
        loader.U32(o.base);
        loader.U32(o.flags);
        loader.U32(o.firstPage);
        loader.U32(o.pageCount);
        loader.U32(0);
    }
    const uint32_t objectTable = LxHeaderSize;
    const uint32_t pageTable = objectTable + loader.Size();
    loader.Append(m.pageTable);
    const uint32_t residentNames = objectTable + loader.Size();
    loader.Name(name);
    loader.U16(0);  // the module's name has ordinal 0
    loader.U8(0);
    const uint32_t entryTable = objectTable + loader.Size();
    loader.U8(0);  // no entry points to export

    Bytes fixup;
    Bytes records;
    for (const Bytes& page : m.fixups) {
        fixup.U32(records.Size());
        records.Append(page);
    }
    fixup.U32(records.Size());
    const uint32_t fixupPageTable = objectTable + loader.Size();
    const uint32_t fixupRecords = fixupPageTable + fixup.Size();
    fixup.Append(records);
    const uint32_t importModules = fixupPageTable + fixup.Size();
    fixup.Name(ImportModule);
    const uint32_t importProcedures = fixupPageTable + fixup.Size();
    fixup.U8(0);  // no names: the table holds the empty name alone

    const uint32_t headerAt = 0x80;
    const uint32_t pagesAt = RoundUp(headerAt + LxHeaderSize + loader.Size() + fixup.Size(), 512);

    Bytes h;
    h.Text("LX");
    h.U8(0);  // little-endian bytes
    h.U8(0);  // and words
    h.U32(0);  // format level
    h.U16(2);  // an 80386 or later
    h.U16(1);  // OS/2
    h.U32(0);  // module version
    h.U32(ModuleInternalFixupsApplied | ModuleWindowCompatible);
    h.U32(pageCount);
    h.U32(1);  // the entry: in the code object
    h.U32(program.entry - program.code.address);
    h.U32(3);  // the stack pointer: the top of the stack object
    h.U32(stackSize);
    h.U32(PageSize);
    h.U32(0);  // page offsets are byte offsets
    h.U32(fixup.Size());
    h.U32(0);  // no checksum
    h.U32(loader.Size());
    h.U32(0);  // no checksum
    h.U32(objectTable);
    h.U32(static_cast<uint32_t>(m.objects.size()));
    h.U32(pageTable);
    h.U32(0);  // no iterated pages
    h.U32(residentNames);  // the resource table: empty
    h.U32(0);
    h.U32(residentNames);
    h.U32(entryTable);
    h.U32(0);  // no module directives
    h.U32(0);
    h.U32(fixupPageTable);
    h.U32(fixupRecords);
    h.U32(importModules);
    h.U32(1);
    h.U32(importProcedures);
    h.U32(0);  // no per-page checksums
    h.U32(pagesAt);
    h.U32(0);  // no preload pages
    h.U32(0);  // no non-resident names
    h.U32(0);
    h.U32(0);
    h.U32(2);  // the automatic data object
    h.U32(0);  // no debug information
    h.U32(0);
    h.U32(0);  // instance pages
    h.U32(0);
    h.U32(0);  // heap
    h.U32(stackSize);
    h.PadTo(LxHeaderSize);

    Bytes file = DosStub(headerAt);
    file.Append(h);
    file.Append(loader);
    file.Append(fixup);
    file.PadTo(pagesAt);
    file.Append(m.pages);
    return file;
}

std::string ModuleName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string stem = base.substr(0, base.find('.'));
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (stem.empty() || stem.size() > 127) Fail("no module name in " + path);
    return stem;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        uint32_t stackSize = DefaultStackSize;
        std::vector<std::string> files;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--stack" && i + 1 < argc) {
                stackSize = RoundUp(static_cast<uint32_t>(std::stoul(argv[++i])), PageSize);
            } else {
                files.push_back(a);
            }
        }
        if (files.size() != 2) {
            std::cerr << "usage: write_lx [--stack BYTES] PROGRAM.elf MODULE.exe\n";
            return 2;
        }
        LinkedProgram program = ReadLinkedProgram(ReadAll(files[0]));
        Bytes module = WriteModule(program, ModuleName(files[1]), stackSize);
        std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(module.Data().data()), module.Size());
        out.close();
        if (!out) {
            std::remove(files[1].c_str());
            Fail("cannot write " + files[1]);
        }
    } catch (const std::exception& e) {
        std::cerr << "write_lx: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
