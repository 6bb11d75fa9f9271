/*
 * Counts the frames every Qt Quick window swaps into an 8-byte shared memory-mapped file. The
 * constructor creates, sizes and maps the file, then filters all application events. Each window
 * whose native surface is created gets a direct connection from frameSwapped to an atomic add. The
 * destructor unmaps the file.
 */
#include "FrameCounterFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tessaphone::app {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

FrameCounterFile::FrameCounterFile(const QString& path) {
    // Truncation starts every run from zero; mode 0600 limits access to the owner.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The file is extended to eight bytes so that the mapped page is backed by file content.
    if (::ftruncate(fd, sizeof(std::uint64_t)) == 0) {
        void* mapped = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // Placement new builds the atomic in the shared page with a count of zero.
        if (mapped != MAP_FAILED) count_ = new (mapped) std::atomic<std::uint64_t>(0);
    }
    ::close(fd);
    // The filter is installed only when mapping succeeded, so countFrame never runs with a null
    // count.
    if (count_) QCoreApplication::instance()->installEventFilter(this);
}

FrameCounterFile::~FrameCounterFile() {
    if (count_) ::munmap(count_, sizeof(std::uint64_t));
}

bool FrameCounterFile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
            // Render loops may swap on their own thread: the count is atomic.
            connect(window, &QQuickWindow::frameSwapped, this, &FrameCounterFile::countFrame,
                    Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        }
    }
    // Events always continue to their receiver.
    return false;
}

void FrameCounterFile::countFrame() { count_->fetch_add(1, std::memory_order_relaxed); }

}  // namespace tessaphone::app
