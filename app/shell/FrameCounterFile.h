#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

namespace tessaphone::app {

// Counts the frames every Qt Quick window of the program renders into an 8-byte file (a native
// unsigned 64-bit integer, mapped into memory), so that a bench can read how many frames a span
// of time took without the program logging a line and reading the clock at each frame. Windows
// are hooked as their native surface is made; a frame costs one atomic add. Nothing is counted
// when the file cannot be made or mapped.
class FrameCounterFile : public QObject {
    Q_OBJECT
public:
    // The environment variable naming the file; unset, no counter is made.
    static constexpr const char* variable = "TESSAPHONE_FRAME_COUNTER";

    explicit FrameCounterFile(const QString& path);
    ~FrameCounterFile() override;
    FrameCounterFile(const FrameCounterFile&) = delete;
    FrameCounterFile& operator=(const FrameCounterFile&) = delete;

    bool counting() const { return count_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void countFrame();

    std::atomic<std::uint64_t>* count_ = nullptr;
};

}  // namespace tessaphone::app
