/*
 * Gives the process one notification centre and emits each posted name as its posted signal.
 */
#include "control/NotificationCenter.h"

namespace tessaphone::control {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name) { emit posted(name); }

}  // namespace tessaphone::control
