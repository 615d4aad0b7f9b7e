// The emulated machine of exec_machine.h: memory laid out as the game lays
// it, thunks for the built-in functions, and the checks of what a routine
// leaves behind (registers, stack, traps).
#include "exec_machine.h"

#include <cstdio>
#include <cstring>

namespace exec {

namespace {

// Page size used to round every mapped region, since unicorn maps whole pages.
constexpr u32 kPage = 0x1000;
// Interrupt number each thunk raises with INT 30h. OnInterrupt treats this number as a native call
// only when it comes from the start of a thunk.
constexpr u32 kSoftwareTrap = 0x30;

// Register values that a routine must give back (or may scratch).
constexpr u32 kEntryEax = 0xA0A0A0A0;
// Run checks EBX, ESI, EBP, ECX and EDI against these after the return. EAX carries the result and
// EDX is never checked, so those two are the only registers a routine may scratch.
constexpr u32 kEntryEbx = 0xB0B0B0B0;
constexpr u32 kEntryEcx = 0xC0C0C0C0;
constexpr u32 kEntryEdx = 0xD0D0D0D0;
constexpr u32 kEntryEsi = 0x51515151;
constexpr u32 kEntryEdi = 0xD1D1D1D1;
constexpr u32 kEntryEbp = 0xB9B9B9B9;
// A game function may scratch ECX and EDX; the stubs do.
constexpr u32 kNativeEcx = 0xC1C1C1C1;
// ServeNative writes these into ECX and EDX after every native call. A routine that keeps ECX
// across a call without saving it ends with kNativeEcx and fails Run's ECX check.
constexpr u32 kNativeEdx = 0xD2D2D2D2;

// Loop budget that Load writes into member offset 4 through SetLoop.
constexpr u32 kDefaultLoop = 1000;
// Byte that fills the whole stack before each run.
constexpr u8 kStackPoison = 0xCC;

// Rounds a size up to whole pages and treats zero as one byte, so every region maps at least one
// page. For example, 0 gives 0x1000 and 0x1001 gives 0x2000. The 64-bit argument keeps sums such
// as classDataSize + 16 from wrapping before rounding.
u32 RoundUp(uint64_t n) {
    if (n == 0) n = 1;
    return static_cast<u32>((n + kPage - 1) / kPage * kPage);
}

// Little-endian read with no bounds check. Callers must make sure at + 4 fits, as Claim does
// before every use on code.
u32 GetU32(const std::vector<u8>& b, u32 at) {
    return static_cast<u32>(b[at]) | static_cast<u32>(b[at + 1]) << 8 |
           static_cast<u32>(b[at + 2]) << 16 | static_cast<u32>(b[at + 3]) << 24;
}

// Little-endian write of four bytes, unchecked like GetU32.
void SetU32(std::vector<u8>& b, u32 at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

// Eight uppercase hex digits with no prefix.
std::string Hex(u32 v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// Names the x86 exception vectors. Any other number prints as "interrupt", including INT 30h
// raised from somewhere other than a thunk start.
const char* TrapName(u32 intno) {
    switch (intno) {
    case 0:
        return "divide error";
    case 1:
        return "debug trap";
    case 3:
        return "breakpoint (INT3)";
    case 4:
        return "overflow trap";
    case 5:
        return "bound range";
    case 6:
        return "invalid opcode";
    case 13:
        return "general protection fault";
    case 14:
        return "page fault";
    default:
        return "interrupt";
    }
}

// Text for the unicorn access types that OnBadMemory reports.
const char* AccessName(uc_mem_type type) {
    switch (type) {
    case UC_MEM_READ_UNMAPPED:
        return "read of unmapped memory";
    case UC_MEM_WRITE_UNMAPPED:
        return "write to unmapped memory";
    case UC_MEM_FETCH_UNMAPPED:
        return "fetch from unmapped memory";
    case UC_MEM_READ_PROT:
        return "read of protected memory";
    case UC_MEM_WRITE_PROT:
        return "write to read-only memory";
    case UC_MEM_FETCH_PROT:
        return "fetch from non-executable memory";
    default:
        return "invalid memory access";
    }
}

} // namespace

CExecMachine::CExecMachine() {
    // uc_ stays null when the emulator cannot be opened, and Load then refuses with a message.
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc_) != UC_ERR_OK) uc_ = nullptr;
}

CExecMachine::~CExecMachine() {
    // The saved CPU context is freed before the engine it belongs to is closed.
    if (cpu_) uc_context_free(cpu_);
    if (uc_) uc_close(uc_);
}

// Keeps only the first error of a run, so a later failure in the same run cannot hide its cause.
// It then asks the emulator to stop.
void CExecMachine::Fail(const std::string& error) {
    if (runError_.empty()) runError_ = error;
    uc_emu_stop(uc_);
}

// Works in a fixed order: base class and table checks, fix-ups on a private copy of the code,
// thunks, mapping, the host handle, hooks, and last the CPU snapshot that Run restores. A nonzero
// instance_ marks the machine as loaded.
bool CExecMachine::Load(const ExecModule& m, std::string& error) {
    if (!uc_) {
        error = "the emulator cannot be opened";
        return false;
    }
    if (instance_) {
        error = "a machine loads one module";
        return false;
    }
    const CBuiltinCatalog& builtins = Builtins();
    // The header's class index picks the base class, whose event and command lists fix the row
    // counts.
    base_ = builtins.Class(m.classIndex);
    if (!base_) {
        error = "no built-in class with the index " + std::to_string(m.classIndex);
        return false;
    }
    // module_ keeps the unpatched module. Later runs read its tables, its sizes and its code
    // length for Where.
    module_ = m;
    const u32 codeSize = static_cast<u32>(m.code.size());
    const u32 dataSize = static_cast<u32>(m.data.size());
    // A 1 MiB cap keeps each area inside its window. Code at 0x400000 ends by 0x500000, below
    // kDataBase, and data at 0x600000 ends by 0x700000, at kThunkBase.
    if (m.code.size() > 0x100000 || m.data.size() > 0x100000) {
        error = "code or data area too large for the machine";
        return false;
    }

    // The tables: one row per slot of the base class, each entry in the code.
    if (m.events.size() != base_->events.size() || m.commands.size() != base_->commands.size()) {
        error = "tables of " + std::to_string(m.events.size()) + " events and " +
                std::to_string(m.commands.size()) + " commands for " + base_->name + " (" +
                std::to_string(base_->events.size()) + ", " +
                std::to_string(base_->commands.size()) + ")";
        return false;
    }
    // An entry passes when it is below the code size. Zero passes here too, and RunRoutine later
    // reports it as a row with no routine.
    auto CheckEntry = [&](const char* table, size_t row, u32 entry) {
        if (entry < codeSize) return true;
        error = std::string(table) + " row " + std::to_string(row) + " enters at " +
                std::to_string(entry) + ", past the code (" + std::to_string(codeSize) + ")";
        return false;
    };
    for (size_t i = 0; i < m.stateTable.size(); ++i)
        if (!CheckEntry("state", i, m.stateTable[i])) return false;
    for (size_t i = 0; i < m.events.size(); ++i)
        if (!CheckEntry("event", i, m.events[i])) return false;
    for (size_t i = 0; i < m.commands.size(); ++i) {
        const CommandRow& row = m.commands[i];
        if (!CheckEntry("command", i, row.entry)) return false;
        // A descriptor of zero means none. Any other value must be an offset inside the data area.
        if (row.descriptor >= dataSize && row.descriptor != 0) {
            error = "command row " + std::to_string(i) + " has a descriptor past the data area";
            return false;
        }
        if (row.reserved[0] || row.reserved[1] || row.reserved[2]) {
            error = "command row " + std::to_string(i) + " has non-zero reserved fields";
            return false;
        }
    }

    // Fix-ups: each one patches four bytes of its own.
    std::vector<u8> code = m.code;
    // One flag per code byte, so that no two fix-ups of either kind can patch the same four bytes.
    std::vector<u8> patched(codeSize, 0);
    auto Claim = [&](u32 at, const char* what) {
        // Written as a subtraction so at + 4 cannot wrap. With codeSize 10, at 7 leaves 3 bytes
        // and is rejected, while at 6 claims bytes 6 to 9.
        if (at > codeSize || codeSize - at < 4) {
            error = std::string(what) + " at " + std::to_string(at) + " lies past the code";
            return false;
        }
        for (u32 i = at; i < at + 4; ++i)
            if (patched[i]) {
                error = std::string(what) + " at " + std::to_string(at) + " overlaps another";
                return false;
            }
        memset(&patched[at], 1, 4);
        return true;
    };
    // The four bytes hold an offset into the data area and become its absolute address. For
    // example, 0x10 becomes 0x00600010.
    for (u32 at : m.dataFixups) {
        if (!Claim(at, "data fix-up")) return false;
        u32 offset = GetU32(code, at);
        if (offset >= dataSize) {
            error = "data fix-up at " + std::to_string(at) + " holds " + std::to_string(offset) +
                    ", outside the data area of " + std::to_string(dataSize) + " bytes";
            return false;
        }
        SetU32(code, at, kDataBase + offset);
    }
    for (const NativeFix& f : m.nativeFixups) {
        if (!Claim(f.offset, "native fix-up")) return false;
        // The offset names the rel32 operand, so the byte before it must be the E8 opcode of CALL
        // rel32, and the operand must still be zero.
        if (f.offset == 0 || code[f.offset - 1] != 0xE8) {
            error = "native fix-up at " + std::to_string(f.offset) + " is not on a CALL rel32";
            return false;
        }
        if (GetU32(code, f.offset) != 0) {
            error = "native fix-up at " + std::to_string(f.offset) + " has a rel32 of " +
                    Hex(GetU32(code, f.offset)) + " instead of 0";
            return false;
        }
        if (f.nativeIndex >= builtins.NativeCount()) {
            error = "native fix-up at " + std::to_string(f.offset) + " names native " +
                    std::to_string(f.nativeIndex) + " of " + std::to_string(builtins.NativeCount());
            return false;
        }
        // rel32 counts from the next instruction. For native 2 at 0x700010 called from offset
        // 0x20, that gives 0x700010 - 0x400024 = 0x2FFFEC.
        SetU32(code, f.offset, ThunkAddress(f.nativeIndex) - (kCodeBase + f.offset + 4));
    }

    // Thunks: trap to the host, then pop like the game's function.
    std::vector<u8> thunks(static_cast<size_t>(builtins.NativeCount()) * kThunkSize, 0xCC);
    // Each 8-byte thunk is CD 30 followed by RET imm16 when the native pops arguments, or a plain
    // RET otherwise. The bytes left over stay 0xCC. For example, 3 argument words become C2 0C 00.
    for (u32 i = 0; i < builtins.NativeCount(); ++i) {
        u8* t = &thunks[static_cast<size_t>(i) * kThunkSize];
        u32 pop = builtins.Native(i)->argWords * 4;
        t[0] = 0xCD;
        t[1] = kSoftwareTrap;
        if (pop) {
            t[2] = 0xC2;
            t[3] = static_cast<u8>(pop);
            t[4] = static_cast<u8>(pop >> 8);
        } else {
            t[2] = 0xC3;
        }
    }

    // Instance data is placed at the very end of its region, so reading past it faults. The extra
    // 16 bytes leave room for the host handle below it. With classDataSize 0x20 the region is
    // 0x1000, instance_ is 0x800FE0 and the handle sits at 0x800FD4.
    const u32 instanceRegion = RoundUp(static_cast<uint64_t>(m.classDataSize) + 16);
    instance_ = kInstanceBase + instanceRegion - m.classDataSize;
    // The sentinel page is filled with HLT bytes. Runs end when EIP reaches kSentinel, the
    // until-address given to uc_emu_start.
    std::vector<u8> sentinel(kPage, 0xF4);
    struct Region {
        u32 base, size, prot;
        const std::vector<u8>* bytes;
    } regions[] = {
        {kCodeBase, RoundUp(codeSize), UC_PROT_READ | UC_PROT_EXEC, &code},
        {kDataBase, RoundUp(dataSize), UC_PROT_READ, &m.data},
        {kThunkBase, RoundUp(thunks.size()), UC_PROT_READ | UC_PROT_EXEC, &thunks},
        {kHostTextBase, kHostTextSize, UC_PROT_READ, nullptr},
        {kInstanceBase, instanceRegion, UC_PROT_READ | UC_PROT_WRITE, nullptr},
        {kStackBase, kStackSize, UC_PROT_READ | UC_PROT_WRITE, nullptr},
        {kSentinel, kPage, UC_PROT_READ | UC_PROT_EXEC, &sentinel},
    };
    // Maps each region with its protection and copies in the bytes of those that have them. The
    // data area is mapped without write access, so stores into it fault.
    for (const Region& r : regions) {
        if (uc_mem_map(uc_, r.base, r.size, r.prot) != UC_ERR_OK ||
            (r.bytes && !r.bytes->empty() &&
             uc_mem_write(uc_, r.base, r.bytes->data(), r.bytes->size()) != UC_ERR_OK)) {
            error = "cannot map " + Hex(r.base);
            return false;
        }
    }
    // Places the host object's handle 12 bytes below the instance data and registers it with the
    // stubs so AddRef and Release accept it.
    u32 host = kHostHandle;
    uc_mem_write(uc_, instance_ - 12, &host, 4);
    world.AddObject(kHostHandle);

    uc_hook hook;
    // A begin of 1 with an end of 0 makes unicorn apply each hook to every address.
    if (uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0) !=
            UC_ERR_OK ||
        uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnBadMemory), this, 1,
                    0) != UC_ERR_OK) {
        error = "cannot hook the emulator";
        return false;
    }
    // Every run starts from this CPU state: a fault leaves exception state
    // behind that would turn the next fault into a double fault.
    if (uc_context_alloc(uc_, &cpu_) != UC_ERR_OK || uc_context_save(uc_, cpu_) != UC_ERR_OK) {
        error = "cannot save the CPU state";
        return false;
    }
    // Written only when classDataSize exceeds 4, because SetMember ignores offsets outside the
    // instance data.
    SetLoop(kDefaultLoop);
    return true;
}

u32 CExecMachine::GetMember(u32 offset) {
    u32 v = 0;
    // Offsets outside the instance data, or not on a 4-byte boundary, read as 0.
    if (offset < module_.classDataSize && offset % 4 == 0)
        uc_mem_read(uc_, instance_ + offset, &v, 4);
    return v;
}

void CExecMachine::SetMember(u32 offset, u32 value) {
    if (offset < module_.classDataSize && offset % 4 == 0)
        uc_mem_write(uc_, instance_ + offset, &value, 4);
}

// Appends the text with its NUL and returns its address, or 0 once the area is full. The area is
// never reclaimed: "ab" uses 3 bytes for the rest of the machine's life.
u32 CExecMachine::HostText(const std::string& text) {
    u32 n = static_cast<u32>(text.size()) + 1;
    if (kHostTextSize - hostTextUsed_ < n) return 0;
    u32 at = kHostTextBase + hostTextUsed_;
    uc_mem_write(uc_, at, text.c_str(), n);
    hostTextUsed_ += n;
    return at;
}

// Accepts only an address inside the data area or inside the used part of the stubs' text. It
// reads byte by byte up to the end of that area and fails if no NUL comes first.
bool CExecMachine::ReadText(u32 address, std::string& text, std::string& error) {
    u32 end;
    if (address >= kDataBase && address - kDataBase < module_.data.size()) {
        end = kDataBase + static_cast<u32>(module_.data.size());
    } else if (address >= kHostTextBase && address - kHostTextBase < hostTextUsed_) {
        end = kHostTextBase + hostTextUsed_;
    } else {
        error = "string argument " + Hex(address) +
                " is neither in the data area nor in the stubs' memory";
        return false;
    }
    text.clear();
    for (u32 a = address; a < end; ++a) {
        char c = 0;
        uc_mem_read(uc_, a, &c, 1);
        if (c == 0) return true;
        text += c;
    }
    error = "string argument " + Hex(address) + " has no NUL before the end of its area";
    return false;
}

void CExecMachine::OnInterrupt(uc_engine* uc, uint32_t intno, void* self) {
    CExecMachine* m = static_cast<CExecMachine*>(self);
    u32 eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    // EIP points past the two-byte INT, so eip - 2 is the thunk start. For example, EIP 0x70001A
    // gives offset 0x18, native 3. After serving, execution continues at the thunk's RET.
    if (intno == kSoftwareTrap) {
        u32 at = eip - 2 - kThunkBase;
        if (eip - 2 >= kThunkBase && at % kThunkSize == 0 &&
            at / kThunkSize < Builtins().NativeCount())
            return m->ServeNative(at / kThunkSize);
    }
    char buf[128];
    snprintf(buf, sizeof buf, "%s (interrupt %u) at %s", TrapName(intno), intno,
             m->Where(eip).c_str());
    // A fault would restart its instruction: leave through the sentinel.
    u32 sentinel = kSentinel;
    uc_reg_write(uc, UC_X86_REG_EIP, &sentinel);
    m->Fail(buf);
}

bool CExecMachine::OnBadMemory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                               void* self) {
    CExecMachine* m = static_cast<CExecMachine*>(self);
    char buf[128];
    snprintf(buf, sizeof buf, "%s: %d bytes at %08X", AccessName(type), size,
             static_cast<u32>(address));
    if (m->memoryError_.empty()) m->memoryError_ = buf;
    return false;
}

// At the trap ESP still points at the return address pushed by the module's CALL, with the
// argument words above it. The return address must lie in the module's code.
void CExecMachine::ServeNative(u32 index) {
    const NativeInfo* info = Builtins().Native(index);
    if (!info) return Fail("no native " + std::to_string(index));
    u32 esp = 0, ret = 0;
    uc_reg_read(uc_, UC_X86_REG_ESP, &esp);
    std::vector<u32> w(info->argWords);
    if (uc_mem_read(uc_, esp, &ret, 4) != UC_ERR_OK ||
        (!w.empty() && uc_mem_read(uc_, esp + 4, w.data(), 4 * w.size()) != UC_ERR_OK))
        return Fail("native " + std::to_string(index) + " finds no arguments on the stack");
    if (ret < kCodeBase || ret - kCodeBase > module_.code.size())
        return Fail(info->name + " called from outside the module's code (return to " + Hex(ret) +
                    ")");
    NativeCall call;
    call.index = index;
    call.name = info->name;
    // Packs the argument words for CNativeWorld. The helpers take one word, and Serialize needs an
    // aligned pointer into the instance data. GetAt and SetAt reverse the pushed order. Generic
    // calls split off the object word first and read every string parameter as text.
    switch (info->kind) {
    case ENativeKind::eAddRef:
    case ENativeKind::eRelease:
        call.args = {w[0]};
        break;
    case ENativeKind::eSerialize:
    case ENativeKind::eSerializeInt: {
        call.args = {w[0]};
        u32 offset = w[0] - instance_;
        if (w[0] < instance_ || offset >= module_.classDataSize || offset % 4)
            return Fail(info->name + " is passed " + Hex(w[0]) +
                        ", which is no member of the instance data");
        call.memberOffset = static_cast<i32>(offset);
        call.memberValue = GetMember(offset);
        break;
    }
    case ENativeKind::eGetAt: // pushed in source order: the index is on top
        call.args = {w[1], w[0]};
        break;
    case ENativeKind::eSetAt:
        call.args = {w[2], w[1], w[0]};
        break;
    case ENativeKind::eGeneric:
        call.hasObject = info->hasObject;
        if (info->hasObject) call.object = w[0];
        call.args.assign(w.begin() + info->hasObject, w.end());
        call.texts.resize(call.args.size());
        for (size_t i = 0; i < call.args.size(); ++i) {
            if (info->paramKinds[i] != 2) continue; // eTypeString
            std::string error;
            if (!ReadText(call.args[i], call.texts[i], error))
                return Fail(info->name + ": " + error);
        }
        break;
    }
    u32 result = 0;
    std::string error;
    // A stub's failure ends the run. Otherwise its result goes to EAX, and ECX and EDX are
    // scratched as a game function may do.
    if (!world.Serve(*info, call, result, error)) return Fail(error);
    uc_reg_write(uc_, UC_X86_REG_EAX, &result);
    u32 ecx = kNativeEcx, edx = kNativeEdx;
    uc_reg_write(uc_, UC_X86_REG_ECX, &ecx);
    uc_reg_write(uc_, UC_X86_REG_EDX, &edx);
}

std::string CExecMachine::Where(u32 address) const {
    if (address >= kCodeBase && address - kCodeBase < module_.code.size())
        return "code+" + std::to_string(address - kCodeBase);
    return Hex(address);
}

// The frame is the sentinel as return address, then instance_, then args, placed 0x100 bytes below
// the stack top. With two args it is 4 words, so esp0 is 0xA10000 - 0x100 - 16 = 0xA0FEF0.
RunResult CExecMachine::Run(u32 entry, const std::vector<u32>& args, u32 pop) {
    RunResult r;
    if (!instance_) {
        r.error = "no module loaded";
        return r;
    }
    if (entry == 0 || entry >= module_.code.size()) {
        r.error = "no routine at code offset " + std::to_string(entry);
        return r;
    }
    runError_.clear();
    memoryError_.clear();
    // Restoring the snapshot from Load clears any exception state a fault in an earlier run left
    // behind.
    uc_context_restore(uc_, cpu_);
    std::vector<u32> frame;
    frame.push_back(kSentinel);
    frame.push_back(instance_);
    frame.insert(frame.end(), args.begin(), args.end());
    const u32 esp0 = kStackBase + kStackSize - 0x100 - 4 * static_cast<u32>(frame.size());
    // Whatever a routine reads from its frame before writing it shows as
    // this pattern, not as what an earlier run left there.
    static const std::vector<u8> poison(kStackSize, kStackPoison);
    uc_mem_write(uc_, kStackBase, poison.data(), poison.size());
    uc_mem_write(uc_, esp0, frame.data(), 4 * frame.size());
    const struct {
        int reg;
        u32 value;
    } entryRegs[] = {
        {UC_X86_REG_EAX, kEntryEax}, {UC_X86_REG_EBX, kEntryEbx}, {UC_X86_REG_ECX, kEntryEcx},
        {UC_X86_REG_EDX, kEntryEdx}, {UC_X86_REG_ESI, kEntryEsi}, {UC_X86_REG_EDI, kEntryEdi},
        {UC_X86_REG_EBP, kEntryEbp}, {UC_X86_REG_ESP, esp0},
    };
    for (const auto& reg : entryRegs)
        uc_reg_write(uc_, reg.reg, &reg.value);

    // Stops on reaching the sentinel, on an error, or after instructionCap instructions.
    uc_err err = uc_emu_start(uc_, kCodeBase + entry, kSentinel, 0, instructionCap);

    u32 eip = 0, esp = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    uc_reg_read(uc_, UC_X86_REG_ESP, &esp);
    uc_reg_read(uc_, UC_X86_REG_EAX, &r.eax);
    // Only one error is reported, in this priority: a stub or trap failure, then an emulator error
    // with its memory detail, then a run-away, then the stack balance, then the kept registers.
    if (!runError_.empty()) {
        r.error = runError_;
    } else if (err != UC_ERR_OK) {
        r.error = std::string(uc_strerror(err)) + (memoryError_.empty() ? "" : ": ") +
                  memoryError_ + " (EIP " + Where(eip) + ")";
    } else if (eip != kSentinel) {
        r.error = "run-away: no return within " + std::to_string(instructionCap) +
                  " instructions (EIP " + Where(eip) + ")";
    } else if (esp != esp0 + 4 + pop) {
        r.error = "ESP is " + Hex(esp) + " after the return, expected " + Hex(esp0 + 4 + pop) +
                  " (a pop of " + std::to_string(pop) + " bytes)";
    } else {
        const struct {
            int reg;
            const char* name;
            u32 value;
        } kept[] = {
            {UC_X86_REG_EBX, "EBX", kEntryEbx}, {UC_X86_REG_ESI, "ESI", kEntryEsi},
            {UC_X86_REG_EBP, "EBP", kEntryEbp}, {UC_X86_REG_ECX, "ECX", kEntryEcx},
            {UC_X86_REG_EDI, "EDI", kEntryEdi},
        };
        // Reports only the first register that differs from its entry value.
        for (const auto& reg : kept) {
            u32 v = 0;
            uc_reg_read(uc_, reg.reg, &v);
            if (v != reg.value) {
                r.error = std::string(reg.name) + " not preserved: " + Hex(v);
                break;
            }
        }
    }
    return r;
}

// Rejects a slot past the table, an argument count that differs from the declaration when one is
// given, and an entry of 0. The pop it demands is 4 for the instance pointer plus 4 per argument.
RunResult CExecMachine::RunRoutine(const char* kind, u32 slot, const std::vector<u32>& table,
                                   const std::vector<RoutineInfo>* decls,
                                   const std::vector<u32>& args) {
    RunResult r;
    if (slot >= table.size()) {
        r.error = std::string("no ") + kind + " row " + std::to_string(slot);
        return r;
    }
    if (decls && (*decls)[slot].paramKinds.size() != args.size()) {
        r.error = std::string(kind) + " " + (*decls)[slot].name + " takes " +
                  std::to_string((*decls)[slot].paramKinds.size()) + " arguments";
        return r;
    }
    if (table[slot] == 0) {
        r.error = std::string(kind) + " row " + std::to_string(slot) + " has no routine";
        return r;
    }
    return Run(table[slot], args, 4 + 4 * static_cast<u32>(args.size()));
}

RunResult CExecMachine::RunState(u32 index) {
    // State rows have no declarations, so no arity check is made and no arguments are passed.
    return RunRoutine("state", index, module_.stateTable, nullptr, {});
}

RunResult CExecMachine::RunEvent(u32 slot, const std::vector<u32>& args) {
    return RunRoutine("event", slot, module_.events, base_ ? &base_->events : nullptr, args);
}

RunResult CExecMachine::RunCommand(u32 slot, const std::vector<u32>& args) {
    // Builds a table of the command rows' entries so RunRoutine can treat them like the event and
    // state tables.
    std::vector<u32> entries;
    for (const CommandRow& row : module_.commands)
        entries.push_back(row.entry);
    return RunRoutine("command", slot, entries, base_ ? &base_->commands : nullptr, args);
}

RunResult CExecMachine::RunEvent(const std::string& name, const std::vector<u32>& args) {
    // Names map to the slot of the first declaration with that name in the base class's list.
    i32 slot = base_ ? CBuiltinCatalog::Slot(base_->events, name) : -1;
    if (slot < 0) return RunResult{0, "no event " + name};
    return RunEvent(static_cast<u32>(slot), args);
}

RunResult CExecMachine::RunCommand(const std::string& name, const std::vector<u32>& args) {
    i32 slot = base_ ? CBuiltinCatalog::Slot(base_->commands, name) : -1;
    if (slot < 0) return RunResult{0, "no command " + name};
    return RunCommand(static_cast<u32>(slot), args);
}

} // namespace exec
