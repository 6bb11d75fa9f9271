#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaphone::platform {

enum class LogLevel { debug, info, error };

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
    // The message as one line of text, its string arguments escaped (see LogText.h): what text
    // outputs write, so that outside names cannot forge lines.
    std::string line;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

// One component's logger: the subsystem is always "com.quillmere.tessaphone", the category names
// the component ("tapManager", "recorder", …). Messages use printf formatting. Never call it from
// the real-time thread.
class Log {
public:
    static constexpr const char* subsystem = "com.quillmere.tessaphone";

    explicit Log(std::string category) : category_(std::move(category)) {}

    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const std::string& category() const { return category_; }

    // The process-wide sink; the default one writes to the systemd journal when it runs, else to stderr.
    static void setSink(std::shared_ptr<LogSink> sink);
    static std::shared_ptr<LogSink> sink();

private:
    void format(LogLevel level, const char* format, va_list args) const;
    std::string category_;
};

// Whether debug lines are wanted: the environment variable TESSAPHONE_DEBUG is set to anything
// but "" or "0". The program's own outputs drop debug lines otherwise.
bool debugLinesWanted();

// Writes each record as one line to stderr, string arguments escaped; debug lines only when asked.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(bool debugLines = debugLinesWanted()) : debugLines_(debugLines) {}
    void write(const LogRecord& record) override;

private:
    bool debugLines_;
};

// Writes to the systemd journal with the subsystem as identifier and the category as a field;
// debug lines only when asked.
class JournalLogSink final : public LogSink {
public:
    explicit JournalLogSink(bool debugLines = debugLinesWanted()) : debugLines_(debugLines) {}
    void write(const LogRecord& record) override;
    static bool available();

private:
    bool debugLines_;
};

// Keeps every record for tests to read; safe to write from several threads.
class CapturingLogSink final : public LogSink {
public:
    void write(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    // Messages only, in order.
    std::vector<std::string> messages() const;
    bool contains(const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// Installs a capturing sink for the lifetime of the object and puts the previous sink back after.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CapturingLogSink& sink() { return *capture_; }

private:
    std::shared_ptr<CapturingLogSink> capture_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace tessaphone::platform
