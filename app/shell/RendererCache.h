#pragma once

#include <QString>

#include <optional>

namespace tessaphone::app {

// OpenGL's renderer as an earlier start found it, kept in one small file of the user's cache
// folder with the graphics stack's key it was found under, so that a later start with the same
// key need not ask OpenGL again. What is read only ever names a renderer: a file that is too
// large, not the expected form, under another key or with a name that is not plain printable
// text counts as no answer.
class RendererCache {
public:
    // The file in the user's cache folder.
    RendererCache();
    explicit RendererCache(const QString& path);

    // Whether an answer was kept at all, for any key (without reading it).
    bool holdsAnAnswer() const;
    // The renderer kept for `key`; none when there is none, or it does not pass the checks.
    std::optional<QString> read(const QString& key) const;
    // Keeps `renderer` for `key` (replacing the file whole; readable by the user alone). A
    // failure to write only loses the shortcut.
    void write(const QString& key, const QString& renderer) const;

    static constexpr qint64 maxFileSize = 16 * 1024;
    static constexpr int maxRendererLength = 256;

private:
    static bool plausibleRenderer(const QString& renderer);
    QString path_;
};

}  // namespace tessaphone::app
