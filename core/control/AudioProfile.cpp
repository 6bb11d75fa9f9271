/*
 * Converts AudioProfile to and from JSON, and supplies the helpers its stored form needs: times
 * counted from the 2001 reference date instead of the Unix epoch, and UUIDs as strict upper-case
 * text. The nested members rely on the AppSettings and GlobalSettings converters. from_json
 * decodes into a local, so a failure leaves the target unchanged.
 */
#include "control/AudioProfile.h"

#include <cctype>
#include <cmath>

#include "control/StoredJson.h"

namespace tessaphone::control {

using nlohmann::json;

double secondsSinceReferenceDate(platform::WallTime time) {
    // Example: a WallTime 978307260 s after the Unix epoch gives 60.0, and times before 2001 give
    // negative values.
    auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - kReferenceDateUnixSeconds;
}

platform::WallTime wallTimeFromReferenceDate(double seconds) {
    auto sinceEpoch = std::chrono::duration<double>(seconds + kReferenceDateUnixSeconds);
    // duration_cast truncates toward zero to WallTime's tick, so any fraction of `seconds` finer
    // than that tick is lost.
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(sinceEpoch));
}

// toUpper gives the stored upper-case form whatever case Qt's text uses.
std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

std::optional<QUuid> uuidFromText(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The unsigned char cast keeps std::isxdigit defined for bytes above 127.
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    QUuid id = QUuid::fromString(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    // The text is well formed, so only the all-zero UUID reads as null, and that one is valid.
    if (id.isNull() && text.find_first_not_of("0-") != std::string::npos) return std::nullopt;
    return id;
}

void to_json(json& out, const AudioProfile& profile) {
    out = json::object();
    out["id"] = uuidText(profile.id);
    out["name"] = profile.name;
    out["icon"] = profile.icon;
    out["createdAt"] = profile.createdAt;
    out["appSettings"] = profile.appSettings;
    out["globalSettings"] = profile.globalSettings;
}

void from_json(const json& in, AudioProfile& profile) {
    requireObject(in, "profile");
    AudioProfile decoded;
    // requireStringMember reports a missing or non-string id, and a string that is not a UUID is
    // then thrown as the same type_error kind.
    auto id = uuidFromText(requireStringMember(in, "id"));
    if (!id) throw json::type_error::create(302, "'id' is not a UUID", &in);
    decoded.id = *id;
    decoded.name = requireStringMember(in, "name");
    decoded.icon = requireStringMember(in, "icon");
    decoded.createdAt = requireDoubleMember(in, "createdAt");
    // The keys are settings keys; std::map keeps them sorted, so re-encoding does not preserve the
    // input's key order.
    decoded.appSettings = in.at("appSettings").get<std::map<std::string, AppSettings>>();
    decoded.globalSettings = in.at("globalSettings").get<GlobalSettings>();
    profile = std::move(decoded);
}

}  // namespace tessaphone::control
