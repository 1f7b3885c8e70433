// Video mode, vertical blank and the vertical-blank thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kit_clock.h"
#include "kit_record.h"
#include "libetc.h"
#include "psyx.h"

namespace {

using Clock = std::chrono::steady_clock;

struct KitClock {
    std::mutex m;
    Clock::time_point start = Clock::now();
    Clock::time_point suspendedAt;
    Clock::duration suspendedTotal{0};
    bool suspended = false;
};

KitClock& clk() {
    static KitClock c;
    return c;
}

std::atomic<int> videoMode{MODE_NTSC};

// Virtual time in nanoseconds, so blanks fall on exact boundaries however
// long a run is.
struct VirtualClock {
    std::atomic<bool> on{false};
    std::atomic<long long> ns{0};
    std::mutex advancing;  // one thread moves the clock at a time
};

VirtualClock& vclk() {
    static VirtualClock c;
    return c;
}

long long blankRate() { return videoMode.load() == MODE_PAL ? 50 : 60; }

// The blank a time falls in (blank n starts at n / rate seconds).
long long blankAt(long long ns) { return ns * blankRate() / 1000000000LL; }

long long blankStart(long long blank) { return (blank * 1000000000LL + blankRate() - 1) / blankRate(); }
double lastVSyncCall = 0;

// True on the vertical-blank thread, which may not wait for itself.
thread_local bool onVblankThread = false;

// The vertical-blank thread calls the installed function once per blank.
struct Vblank {
    std::mutex m;
    void (*func)(void) = nullptr;
    std::thread thread;
    bool stop = false;

    void run() {
        onVblankThread = true;
        double period = kitFramePeriod();
        double next = (std::floor(kitClockNow() / period) + 1) * period;
        std::unique_lock<std::mutex> lock(m);
        while (!stop) {
            lock.unlock();
            bool reached = kitClockSleepUntil(next);
            lock.lock();
            if (stop) break;
            if (!reached) continue;
            next += kitFramePeriod();
            // A long stall (debugger, suspended clock) resumes at the
            // current blank instead of calling back many times at once.
            double now = kitClockNow();
            if (next < now) next = (std::floor(now / kitFramePeriod()) + 1) * kitFramePeriod();
            void (*f)(void) = func;
            if (f) {
                // Called unlocked so the callback may replace itself.
                lock.unlock();
                f();
                lock.lock();
            }
        }
    }

    void halt() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        if (thread.joinable()) {
            // Ending from the callback itself (exit in it): it cannot wait
            // for itself.
            if (onVblankThread) {
                thread.detach();
                return;
            }
            thread.join();
        }
        stop = false;
    }

    ~Vblank() { halt(); }
};

Vblank& vblank() {
    static Vblank v;
    return v;
}

void startThread(Vblank& v) {
    if (v.thread.joinable()) return;
    // Stop the thread at exit before the modules its callback uses are
    // torn down (handlers run before the statics built earlier).
    static bool stopAtExit = (atexit([] { vblank().halt(); }), true);
    (void)stopAtExit;
    v.thread = std::thread([&v] { v.run(); });
}

double linesPerSecond() {
    return videoMode.load() == MODE_PAL ? 15625.0 : 15734.0;
}

}  // namespace

static bool clockSuspended() {
    KitClock& c = clk();
    std::lock_guard<std::mutex> lock(c.m);
    return c.suspended;
}

double kitClockNow() {
    if (vclk().on.load()) return (double)vclk().ns.load() / 1e9;
    KitClock& c = clk();
    std::lock_guard<std::mutex> lock(c.m);
    Clock::time_point now = c.suspended ? c.suspendedAt : Clock::now();
    return std::chrono::duration<double>(now - c.start - c.suspendedTotal).count();
}

double kitFramePeriod() {
    return videoMode.load() == MODE_PAL ? 1.0 / 50.0 : 1.0 / 60.0;
}

static void virtualAdvanceTo(double t);

bool kitClockSleepUntil(double t) {
    if (vclk().on.load()) {
        virtualAdvanceTo(t);
        return true;
    }
    for (;;) {
        if (clockSuspended()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(kitFramePeriod()));
            return false;
        }
        double now = kitClockNow();
        if (now >= t) return true;
        double wait = t - now;
        // Sleep in small steps so a suspension is seen promptly.
        if (wait > 0.005) wait = 0.005;
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

void kitClockSuspend(bool suspended) {
    KitClock& c = clk();
    std::lock_guard<std::mutex> lock(c.m);
    if (suspended == c.suspended) return;
    if (suspended) {
        c.suspendedAt = Clock::now();
    } else {
        c.suspendedTotal += Clock::now() - c.suspendedAt;
    }
    c.suspended = suspended;
}

// Moves the virtual clock to t, calling the vertical-blank function for each
// blank it passes. The callback runs outside the vertical-blank lock, as on
// the thread, so it may replace itself; it must not wait on the clock, which
// is moving under it.
static void virtualAdvanceTo(double t) {
    VirtualClock& c = vclk();
    std::lock_guard<std::mutex> moving(c.advancing);
    long long target = (long long)std::ceil(t * 1e9);
    long long now = c.ns.load();
    if (target <= now) return;
    for (long long blank = blankAt(now) + 1; blankStart(blank) <= target; blank++) {
        c.ns.store(blankStart(blank));
        void (*f)(void) = nullptr;
        {
            std::lock_guard<std::mutex> lock(vblank().m);
            f = vblank().func;
        }
        if (f) f();
    }
    c.ns.store(target);
}

void kitClockSetVirtual(bool on) {
    VirtualClock& c = vclk();
    if (on == c.on.load()) return;
    Vblank& v = vblank();
    if (on) {
        // The work moves off the thread onto the frame loop, from the
        // current time on.
        v.halt();
        c.ns.store((long long)std::ceil(kitClockNow() * 1e9));
        c.on.store(true);
        return;
    }
    c.on.store(false);
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(v.m);
        wanted = v.func != nullptr;
    }
    if (wanted) startThread(v);
}

bool kitClockIsVirtual() { return vclk().on.load(); }

void kitClockAdvanceBlanks(int count) {
    if (!vclk().on.load() || count < 1) return;
    virtualAdvanceTo((double)blankStart(blankAt(vclk().ns.load()) + count) / 1e9);
}

double PsyX_ClockMs(void) { return kitClockNow() * 1000.0; }

int PsyX_VirtualTime(void) { return kitClockIsVirtual() ? 1 : 0; }

unsigned PsyX_TimerMs(void) {
    if (kitClockIsVirtual()) return (unsigned)(long long)(kitClockNow() * 1000.0);
    static const auto start = std::chrono::steady_clock::now();
    return (unsigned)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

void PsyX_AdvanceClockTo(double ms) {
    if (kitClockIsVirtual()) virtualAdvanceTo(ms / 1000.0);
}

void PsyX_Sys_SetSuspended(int suspended) {
    kitRecord("PsyX_Sys_SetSuspended(%d)", suspended);
    kitClockSuspend(suspended != 0);
}

int SetVideoMode(int mode) {
    kitRecord("SetVideoMode(%d)", mode);
    return videoMode.exchange(mode == MODE_PAL ? MODE_PAL : MODE_NTSC);
}

int GetVideoMode(void) {
    return videoMode.load();
}

int VSync(int mode) {
    kitRecord("VSync(%d)", mode);
    if (vclk().on.load()) {
        // Counted in whole blanks: a virtual clock always stands on one.
        long long at = vclk().ns.load();
        if (mode < 0) return (int)blankAt(at);
        if (mode == 1) return (int)((double)(at - blankStart(blankAt(at))) / 1e9 * linesPerSecond());
        kitClockAdvanceBlanks(mode == 0 ? 1 : mode);
        double after = kitClockNow();
        int lines = (int)((after - lastVSyncCall) * linesPerSecond());
        lastVSyncCall = after;
        return lines;
    }
    double period = kitFramePeriod();
    double now = kitClockNow();
    long count = (long)std::floor(now / period);
    if (mode < 0) return (int)count;
    if (mode == 1) return (int)((now - count * period) * linesPerSecond());
    int blanks = mode == 0 ? 1 : mode;
    kitClockSleepUntil((double)(count + blanks) * period);
    double after = kitClockNow();
    int lines = (int)((after - lastVSyncCall) * linesPerSecond());
    lastVSyncCall = after;
    return lines;
}

int VSyncCallback(void (*func)(void)) {
    kitRecord("VSyncCallback(%s)", func ? "set" : "null");
    Vblank& v = vblank();
    {
        std::lock_guard<std::mutex> lock(v.m);
        v.func = func;
    }
    if (onVblankThread || vclk().on.load()) return 0;
    if (!func) {
        v.halt();
    } else {
        startThread(v);
    }
    return 0;
}

int ResetCallback(void) {
    kitRecord("ResetCallback");
    return 0;
}
