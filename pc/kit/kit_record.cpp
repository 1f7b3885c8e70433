#include "kit_record.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <deque>

namespace {

// A recording keeps at most this many lines so a forgotten one cannot eat
// the memory of a long run.
constexpr size_t kMaxLines = 1u << 20;

std::mutex recMutex;
// A deque keeps earlier lines in place while later ones are added.
std::deque<std::string> recLines;
bool recOn = false;

}  // namespace

void kitRecordStart(void) {
    std::lock_guard<std::mutex> lock(recMutex);
    recLines.clear();
    recOn = true;
}

void kitRecordStop(void) {
    std::lock_guard<std::mutex> lock(recMutex);
    recOn = false;
}

int kitRecordCount(void) {
    std::lock_guard<std::mutex> lock(recMutex);
    return (int)recLines.size();
}

const char* kitRecordLine(int i) {
    std::lock_guard<std::mutex> lock(recMutex);
    if (i < 0 || (size_t)i >= recLines.size()) return nullptr;
    return recLines[(size_t)i].c_str();
}

void kitRecord(const char* fmt, ...) {
    std::lock_guard<std::mutex> lock(recMutex);
    if (!recOn || recLines.size() >= kMaxLines) return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    recLines.emplace_back(buf);
}
