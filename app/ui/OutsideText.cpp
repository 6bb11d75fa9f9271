#include "OutsideText.h"

namespace tessaphone::app {

namespace {

constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
bool isDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

}  // namespace

QString OutsideText::isolate(const QString& name) {
    if (name.isEmpty()) return name;
    QString result;
    result.reserve(name.size() + 2);
    result += firstStrongIsolate;
    for (QChar c : name)
        if (!isDirectionControl(c)) result += c;
    result += popDirectionalIsolate;
    return result;
}

}  // namespace tessaphone::app
