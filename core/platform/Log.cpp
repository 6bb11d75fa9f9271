/*
 * Routes every logger's output through one process-wide sink. Each call formats its printf
 * arguments into a raw message and an escaped line, and wraps them in a record with the category
 * and level. That record goes to whichever sink is current. The default sink is picked once, on
 * first use, by whether the journal socket is writable. The stderr and journal sinks drop debug
 * records unless asked for them, and ScopedLogCapture swaps a capturing sink in and back out.
 */
#include "platform/Log.h"

#include "platform/LogText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <systemd/sd-journal.h>

namespace tessaphone::platform {

namespace {

std::mutex sinkMutex;

std::shared_ptr<LogSink>& currentSink() {
    // A function-local static, so the choice between journal and stderr is made once, on first
    // use, and setSink replaces this same object.
    static std::shared_ptr<LogSink> sink = JournalLogSink::available()
                                               ? std::shared_ptr<LogSink>(std::make_shared<JournalLogSink>())
                                               : std::shared_ptr<LogSink>(std::make_shared<StderrLogSink>());
    return sink;
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::error: return "error";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

}  // namespace

void Log::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex);
    currentSink() = std::move(sink);
}

std::shared_ptr<LogSink> Log::sink() {
    std::lock_guard lock(sinkMutex);
    // A copy of the pointer is returned, so a record being written keeps its sink alive even if
    // setSink replaces it meanwhile.
    return currentSink();
}

void Log::format(LogLevel level, const char* format, va_list args) const {
    LogText text = formatLogText(format, args);
    // The sink is fetched under the mutex but written outside it. After setSink(nullptr), messages
    // are dropped silently.
    if (auto target = sink()) target->write({subsystem, category_, level, std::move(text.message), std::move(text.line)});
}

// Defines debug, info and error as variadic wrappers. `this->` is needed because the parameter
// named `format` hides the member function.
#define TESSAPHONE_LOG_LEVEL(name)                  \
    void Log::name(const char* format, ...) const { \
        va_list args;                               \
        va_start(args, format);                     \
        this->format(LogLevel::name, format, args); \
        va_end(args);                               \
    }
TESSAPHONE_LOG_LEVEL(debug)
TESSAPHONE_LOG_LEVEL(info)
TESSAPHONE_LOG_LEVEL(error)
#undef TESSAPHONE_LOG_LEVEL

bool debugLinesWanted() {
    const char* wanted = std::getenv("TESSAPHONE_DEBUG");
    // For example, "1" and "00" turn debug lines on, while unset, "" and "0" leave them off.
    return wanted && *wanted && std::strcmp(wanted, "0") != 0;
}

void StderrLogSink::write(const LogRecord& record) {
    if (record.level == LogLevel::debug && !debugLines_) return;
    // The escaped line is written, not the raw message, so one record stays one line.
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(record.level), record.category.c_str(), record.line.c_str());
}

bool JournalLogSink::available() { return access("/run/systemd/journal/socket", W_OK) == 0; }

void JournalLogSink::write(const LogRecord& record) {
    if (record.level == LogLevel::debug && !debugLines_) return;
    // These are the syslog priorities: error 3, informational 6, debug 7. The journal takes the
    // raw message as a structured field.
    int priority = record.level == LogLevel::error ? 3 : record.level == LogLevel::info ? 6 : 7;
    sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s",
                    record.subsystem.c_str(), "TESSAPHONE_CATEGORY=%s", record.category.c_str(), nullptr);
}

void CapturingLogSink::write(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<LogRecord> CapturingLogSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> CapturingLogSink::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& record : records_) result.push_back(record.message);
    return result;
}

bool CapturingLogSink::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_)
        if (record.message.find(text) != std::string::npos) return true;
    return false;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// capture_ is declared before previous_, so the old sink is read before the capture is installed.
// Nested captures must end in reverse order to restore correctly.
ScopedLogCapture::ScopedLogCapture() : capture_(std::make_shared<CapturingLogSink>()), previous_(Log::sink()) {
    Log::setSink(capture_);
}

ScopedLogCapture::~ScopedLogCapture() { Log::setSink(previous_); }

}  // namespace tessaphone::platform
