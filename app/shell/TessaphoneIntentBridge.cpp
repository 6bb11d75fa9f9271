/*
 * Keeps the one shared bridge in a function-local owner: init replaces and deletes any earlier
 * bridge, reset deletes it, and shared hands out the raw pointer, or null.
 */
#include "shell/TessaphoneIntentBridge.h"

#include "control/MixerViewModel.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tessaphone::app {

namespace {

std::unique_ptr<TessaphoneIntentBridge>& sharedBridge() {
    static std::unique_ptr<TessaphoneIntentBridge> bridge;
    return bridge;
}

}  // namespace

TessaphoneIntentBridge& TessaphoneIntentBridge::init(control::MixerViewModel* viewModel) {
    sharedBridge().reset(new TessaphoneIntentBridge(viewModel));
    return *sharedBridge();
}

TessaphoneIntentBridge* TessaphoneIntentBridge::shared() { return sharedBridge().get(); }

void TessaphoneIntentBridge::reset() { sharedBridge().reset(); }

QStringList TessaphoneIntentBridge::appNames() const {
    if (!viewModel_) return {};
    std::vector<std::pair<QString, platform::ProcessID>> named;
    for (const auto& [pid, record] : viewModel_->records())
        if (record.tappedName) named.emplace_back(QString::fromStdString(*record.tappedName), pid);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        // Names that are equal when case is ignored are ordered by process id, so "mpv" with pid 9
        // comes after "MPV" with pid 4.
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QStringList names;
    for (const auto& entry : named) names << entry.first;
    return names;
}

}  // namespace tessaphone::app
