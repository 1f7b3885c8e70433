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
    KitClock& c = clk();
    std::lock_guard<std::mutex> lock(c.m);
    Clock::time_point now = c.suspended ? c.suspendedAt : Clock::now();
    return std::chrono::duration<double>(now - c.start - c.suspendedTotal).count();
}

double kitFramePeriod() {
    return videoMode.load() == MODE_PAL ? 1.0 / 50.0 : 1.0 / 60.0;
}

bool kitClockSleepUntil(double t) {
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
    if (onVblankThread) return 0;
    if (!func) {
        v.halt();
    } else if (!v.thread.joinable()) {
        // Stop the thread at exit before the modules its callback uses are
        // torn down (handlers run before the statics built earlier).
        static bool stopAtExit = (atexit([] { vblank().halt(); }), true);
        (void)stopAtExit;
        v.thread = std::thread([&v] { v.run(); });
    }
    return 0;
}

int ResetCallback(void) {
    kitRecord("ResetCallback");
    return 0;
}
