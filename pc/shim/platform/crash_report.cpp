/*
 * Writes a report when the process gets a fatal signal, then lets the signal end it.
 * faultReportInstall records the loaded modules, prepares an alternate stack and sets the
 * handlers; onFatalSignal later formats lines in a stack buffer and writes them straight to a
 * descriptor. Addresses are matched against the module table, and the modules that matched are
 * listed at the end with their build ids. Modules loaded after installation need
 * faultReportRefreshModules to be named. The same note reader also gives programBuildHash its
 * identity for the running program.
 */
#include "pc/crash_report.h"

#include "pc/pfs.h"
#include "pc/plog.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Everything below the handler runs inside a signal handler: only
// async-signal-safe calls, no allocation, no stdio.

namespace {

// Everything needed to name an address later, gathered in advance so the handler need not walk the
// loader's list.
struct FaultMod {
    uintptr_t lo, hi;  // lowest and highest address of the loadable segments
    uintptr_t bias;
    const ElfW(Phdr) * ph;
    int phnum;
    char name[40];
};

// n stays below cap and no terminator is written; text past the end of the line is dropped.
struct FaultBuf {
    char* p;
    int n;
    int cap;
};

enum { kMaxMods = 512, kMaxFrames = 48, kAltStackSize = 65536, kLineCap = 320 };

FaultMod sMods[kMaxMods];
// Published with release after an entry is filled and read with acquire, so entries below the
// count are complete.
std::atomic<int> sModCount{0};
// Marked by bufLocation and read at the end of the report to choose which build ids to print.
bool sUsed[kMaxMods];
void* sPcs[kMaxFrames];
std::atomic<int> sBusy{0};
int sFd = -1;
alignas(16) char sAltStack[kAltStackSize];

const int kSignals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT};

void bufChar(FaultBuf* b, char c) {
    if (b->n < b->cap - 1) b->p[b->n++] = c;
}

void bufStr(FaultBuf* b, const char* s) {
    while (*s) bufChar(b, *s++);
}

void bufDec(FaultBuf* b, long long v) {
    char tmp[24];
    int n = 0;
    // Negating in unsigned arithmetic also works for the lowest long long, whose positive value
    // does not fit the signed type.
    unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) bufChar(b, '-');
    while (n) bufChar(b, tmp[--n]);
}

// Pads with zeros up to width, which must not exceed the 16 digits of tmp: 0x1f with width 4 gives
// "001f".
void bufHex(FaultBuf* b, uintptr_t v, int width) {
    static const char kDigits[] = "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = kDigits[v & 15];
        v >>= 4;
    } while (v && n < 16);
    while (n < width) tmp[n++] = '0';
    while (n) bufChar(b, tmp[--n]);
}

void bufFlush(int fd, FaultBuf* b) {
    int done = 0;
    // write may take part of the line, so the rest is sent again; an error gives the line up. The
    // buffer is emptied either way, ready for the next line.
    while (done < b->n) {
        ssize_t w = write(fd, b->p + done, static_cast<size_t>(b->n - done));
        if (w <= 0) break;
        done += static_cast<int>(w);
    }
    if (done == b->n) {
        ssize_t w = write(fd, "\n", 1);
        (void)w;
    }
    b->n = 0;
}

// Appends the module and the offset from its load bias, which is what symbol tools expect:
// 0x7f0000001234 with bias 0x7f0000000000 gives "+0x1234". An address in no known module adds
// nothing.
void bufLocation(FaultBuf* b, uintptr_t addr) {
    int count = sModCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++) {
        const FaultMod& m = sMods[i];
        if (addr < m.lo || addr > m.hi) continue;
        bufChar(b, ' ');
        bufStr(b, m.name);
        bufStr(b, "+0x");
        bufHex(b, addr - m.bias, 1);
        sUsed[i] = true;
        return;
    }
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGSEGV: return "SIGSEGV";
    default: return "?";
    }
}

size_t align4(size_t v) { return (v + 3) & ~static_cast<size_t>(3); }

// The bytes of a module's GNU build id note, null when it has none.
const unsigned char* buildIdNote(const ElfW(Phdr) * phs, int phnum, uintptr_t bias, size_t* n) {
    for (int i = 0; i < phnum; i++) {
        const ElfW(Phdr)& ph = phs[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(bias + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const ElfW(Nhdr)* nh = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to 4 bytes, so a 20-byte id with the name "GNU"
            // takes 12 + 4 + 20 = 36 bytes.
            const unsigned char* desc = reinterpret_cast<const unsigned char*>(name + align4(nh->n_namesz));
            const char* next = reinterpret_cast<const char*>(desc) + align4(nh->n_descsz);
            // A note that claims to run past its segment ends the walk before its contents are
            // read.
            if (next > end) break;
            // The name size of 4 counts the terminating zero, and memcmp checks it too.
            if (nh->n_type == NT_GNU_BUILD_ID && nh->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
                *n = nh->n_descsz;
                // Points into the mapped module, so it holds only while that module stays loaded.
                return desc;
            }
            p = next;
        }
    }
    return nullptr;
}

void bufBuildId(FaultBuf* b, const FaultMod& m) {
    size_t n = 0;
    const unsigned char* id = buildIdNote(m.ph, m.phnum, m.bias, &n);
    if (!id) {
        bufStr(b, "none");
        return;
    }
    for (size_t k = 0; k < n; k++) bufHex(b, id[k], 2);
}

void restoreDefault(int sig) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// On other architectures both come back as 0.
void machinePcSp(void* ctx, uintptr_t* pc, uintptr_t* sp) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(ctx);
#if defined(__x86_64__)
    *pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    *sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    *pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    *sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    *pc = *sp = 0;
#endif
}

void onFatalSignal(int sig, siginfo_t* si, void* ctx) {
    // A different fatal signal during the report finds the flag set and goes to the default action
    // instead of starting a second report.
    if (sBusy.exchange(1)) {
        restoreDefault(sig);
        raise(sig);
        return;
    }
    // A descriptor given to faultReportSetFd wins, then the log's own, then stderr.
    int fd = sFd >= 0 ? sFd : plogLogFd() >= 0 ? plogLogFd() : STDERR_FILENO;
    memset(sUsed, 0, sizeof sUsed);
    // The kernel writes at most 16 bytes, terminator included.
    char thread[17] = {0};
    prctl(PR_GET_NAME, thread, 0, 0, 0);

    char line[kLineCap];
    FaultBuf b = {line, 0, kLineCap};
    bufStr(&b, "\nboot: fatal signal ");
    bufDec(&b, sig);
    bufStr(&b, " (");
    bufStr(&b, signalName(sig));
    bufStr(&b, ") code ");
    bufDec(&b, si ? si->si_code : 0);
    bufStr(&b, " fault addr 0x");
    bufHex(&b, si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0, 16);
    bufStr(&b, " tid ");
    bufDec(&b, static_cast<long long>(syscall(SYS_gettid)));
    bufStr(&b, " thread \"");
    bufStr(&b, thread);
    bufChar(&b, '"');
    bufFlush(fd, &b);

    // Written before the backtrace, so the faulting instruction is on record even if unwinding
    // fails.
    if (ctx) {
        uintptr_t pc, sp;
        machinePcSp(ctx, &pc, &sp);
        bufStr(&b, "boot: pc ");
        bufHex(&b, pc, 16);
        bufLocation(&b, pc);
        bufStr(&b, " sp ");
        bufHex(&b, sp, 16);
        bufFlush(fd, &b);
    }

    int frames = backtrace(sPcs, kMaxFrames);
    for (int n = 0; n < frames; n++) {
        uintptr_t pc = reinterpret_cast<uintptr_t>(sPcs[n]);
        bufStr(&b, "  #");
        if (n < 10) bufChar(&b, '0');
        bufDec(&b, n);
        bufStr(&b, " pc ");
        bufHex(&b, pc, 16);
        bufLocation(&b, pc);
        bufFlush(fd, &b);
    }

    int count = sModCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++) {
        if (!sUsed[i]) continue;
        bufStr(&b, "boot: module ");
        bufStr(&b, sMods[i].name);
        bufStr(&b, " build-id ");
        bufBuildId(&b, sMods[i]);
        bufFlush(fd, &b);
    }
    // Its presence tells a reader that the report was not cut short.
    bufStr(&b, "boot: end of report");
    bufFlush(fd, &b);

    // The signal is blocked while its handler runs, so raise leaves it pending and the default
    // action takes it on return. The process thus still ends by the original signal.
    restoreDefault(sig);
    raise(sig);
}

// Called for each loaded module; 0 goes on to the next and 1 stops. Modules already recorded are
// skipped, so a refresh only appends.
int collectModule(struct dl_phdr_info* info, size_t, void*) {
    int count = sModCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++)
        if (sMods[i].bias == info->dlpi_addr && sMods[i].ph == info->dlpi_phdr) return 0;
    if (count >= kMaxMods) return 1;
    FaultMod m = {};
    bool any = false;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
        uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
        // hi is the last byte of the segment, not one past it, matching the inclusive test in
        // bufLocation.
        uintptr_t hi = lo + ph.p_memsz - 1;
        if (!any || lo < m.lo) m.lo = lo;
        if (!any || hi > m.hi) m.hi = hi;
        any = true;
    }
    if (!any) return 0;
    m.bias = info->dlpi_addr;
    m.ph = info->dlpi_phdr;
    m.phnum = info->dlpi_phnum;
    const char* path = info->dlpi_name ? info->dlpi_name : "";
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    // The main program is normally listed with an empty name.
    if (!base[0]) base = "exe";
    // m starts zeroed and the last byte is left out of the copy, so a long name is cut but still
    // terminated.
    strncpy(m.name, base, sizeof m.name - 1);
    sMods[count] = m;
    sModCount.store(count + 1, std::memory_order_release);
    return 0;
}

}  // namespace

void faultReportRefreshModules() { dl_iterate_phdr(collectModule, nullptr); }

void faultReportInstall() {
    sModCount.store(0, std::memory_order_release);
    sBusy.store(0);
    faultReportRefreshModules();

    // The first backtrace call may load the unwinder library and allocate, so that is done here
    // rather than in the handler.
    void* warm[2];
    backtrace(warm, 2);

    // Lets the handler run after a stack overflow, when the normal stack has no room. The setting
    // belongs to the calling thread.
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = sAltStack;
    ss.ss_size = sizeof sAltStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    // Installed last, when the module table and the alternate stack are ready.
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

void faultReportSetFd(int fd) { sFd = fd; }

// Takes the first matching flag out of argv and returns its kind: "app --crash-test=fpe x" becomes
// "app x" and gives "fpe". Without a kind it gives "segv". The result may point into the
// argument's own text.
const char* faultReportTakeCrashArg(int* argc, char** argv) {
    if (!argc || !argv || *argc < 2) return nullptr;
    static const char kFlag[] = "--crash-test";
    const size_t flagLen = sizeof kFlag - 1;
    for (int i = 1; i < *argc; i++) {
        const char* a = argv[i];
        // The character after the flag must end it or be "=", so a longer option with the same
        // beginning is left alone.
        if (strncmp(a, kFlag, flagLen) != 0 || (a[flagLen] != 0 && a[flagLen] != '=')) continue;
        const char* kind = a[flagLen] == '=' && a[flagLen + 1] ? a + flagLen + 1 : "segv";
        for (int k = i; k < *argc - 1; k++) argv[k] = argv[k + 1];
        (*argc)--;
        // Keeps argv ending in a null pointer after the shift.
        argv[*argc] = nullptr;
        return kind;
    }
    return nullptr;
}

// The segv kind writes through a null pointer the compiler cannot see as null;
// the sanitizers are kept out so the fault reaches the handler as a real one.
__attribute__((no_sanitize("address", "undefined"))) int faultReportCrash(const char* kind) {
    if (!kind) return 0;
    if (strcmp(kind, "segv") == 0) {
        volatile int* volatile target = nullptr;
        *target = 1;
        return 1;
    }
    // These kinds raise the signal directly instead of causing a real fault. An unknown kind
    // returns 0 and nothing happens.
    static const struct {
        const char* kind;
        int sig;
    } kRaised[] = {{"fpe", SIGFPE}, {"bus", SIGBUS}, {"ill", SIGILL}, {"abort", SIGABRT}};
    for (const auto& r : kRaised) {
        if (strcmp(kind, r.kind) == 0) {
            raise(r.sig);
            return 1;
        }
    }
    return 0;
}

namespace {

// A separate flag, so that 0 can also be set as the hash.
bool sBuildStandIn;
uint64_t sBuildStandInHash;

}  // namespace

void programBuildHashStandIn(const uint64_t* hash) {
    sBuildStandIn = hash != nullptr;
    sBuildStandInHash = hash ? *hash : 0;
}

// The hash is taken over the build id bytes, so it changes with the build id and is 0 when the
// program has none.
uint64_t programBuildHash() {
    if (sBuildStandIn) return sBuildStandInHash;
    // The program itself is the first module listed.
    uint64_t hash = 0;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) {
            size_t n = 0;
            const unsigned char* id = buildIdNote(info->dlpi_phdr, info->dlpi_phnum, info->dlpi_addr, &n);
            if (id) *static_cast<uint64_t*>(out) = pfsFnv1a(PFS_FNV_BASIS, id, n);
            return 1;
        },
        &hash);
    return hash;
}
