/*
 * Reads the service's answers into checked values and tells failures worth repeating from the
 * rest. The getters look a member up through member() and return false when it is missing, of the
 * wrong type or out of bounds, so a caller has to test each result before using the output. A body
 * goes through parse() first; errorCode() and describeFailure() do that themselves, on a document
 * of their own.
 */
#include "plugins/game_services/ServiceJson.h"

#include "engine/base/JsonText.h"
#include "plugins/game_services/ServiceCodec.h"

#include <algorithm>

namespace plugins {

// The nesting is measured on the raw text first, so a body deeper than maxDepth is turned away
// before a document is built from it.
bool ServiceJson::parse(const std::string& body, rapidjson::Document& doc) {
    std::string reason;
    return engine::jsonNestingWithin(body.data(), body.size(), maxDepth) &&
           engine::parseJson(doc, body, reason) && doc.IsObject();
}

const rapidjson::Value* ServiceJson::member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// The length is counted in bytes and compared before the copy; `out` is unchanged on false.
bool ServiceJson::getString(const rapidjson::Value& object, const char* name, std::size_t maxLength,
                            std::string& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsString() || v->GetStringLength() > maxLength) {
        return false;
    }
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

// IsInt64() is false for 5.0 and for numbers beyond int64_t, so these are refused and not rounded.
bool ServiceJson::getInt(const rapidjson::Value& object, const char* name, int64_t low, int64_t high,
                         int64_t& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsInt64() || v->GetInt64() < low || v->GetInt64() > high) {
        return false;
    }
    out = v->GetInt64();
    return true;
}

bool ServiceJson::getBool(const rapidjson::Value& object, const char* name, bool& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsBool()) {
        return false;
    }
    out = v->GetBool();
    return true;
}

// The flags are read one after another, so on false the earlier ones may already be set; `out`
// counts only after true.
bool ServiceJson::getFlags(const rapidjson::Value& object, const char* name, Flags& out) {
    const rapidjson::Value* v = member(object, name);
    return v && v->IsObject() && getBool(*v, "ever", out.ever) && getBool(*v, "week", out.week) &&
           getBool(*v, "day", out.day);
}

bool ServiceJson::getSave(const rapidjson::Value& object, const std::string& name, std::size_t maxBytes,
                          int64_t& version, std::vector<uint8_t>& bytes) {
    std::string answeredName, data;
    // The answer must carry the very name that was asked for. The data limit is the base64 length
    // of maxBytes, 8 characters for 4 bytes, and decodeBase64() then applies the exact size.
    // `bytes` changes only on success, `version` possibly before a failure.
    if (!getString(object, "name", 32, answeredName) || answeredName != name ||
        !getInt(object, "version", 1, INT64_MAX, version) ||
        !getString(object, "data", (maxBytes + 2) / 3 * 4, data)) {
        return false;
    }
    auto decoded = ServiceCodec::decodeBase64(data, maxBytes);
    if (!decoded) {
        return false;
    }
    bytes = std::move(*decoded);
    return true;
}

std::string ServiceJson::errorCode(const engine::HttpResponse& response) {
    rapidjson::Document doc;
    std::string code;
    if (parse(response.body, doc)) {
        getString(doc, "error", 64, code);
    }
    return code;
}

std::string ServiceJson::describeFailure(const engine::HttpResponse& response) {
    if (response.status == 0) {
        return "the service did not answer (" + response.error + ")";
    }
    rapidjson::Document doc;
    std::string message;
    // A message over 400 bytes is passed over and the status stands alone; a shorter one is cut to
    // 200.
    if (parse(response.body, doc) && getString(doc, "message", 400, message)) {
        return "the service answered " + std::to_string(response.status) + ": " +
               ServiceCodec::displayable(message, 200);
    }
    return "the service answered " + std::to_string(response.status);
}

bool ServiceJson::isTransient(const engine::HttpResponse& response) {
    return response.status == 0 || response.status == 408 || response.status == 429 || response.status >= 500;
}

double ServiceJson::retryAfter(const engine::HttpResponse& response) {
    const std::string value = response.header("retry-after");
    // The header may also hold a date, which gives 0 here. Six digits at most go to the
    // conversion, and "7200" comes out as 3600.
    if (value.empty() || value.size() > 6 || !std::all_of(value.begin(), value.end(), ::isdigit)) {
        return 0.0;
    }
    return std::min(3600.0, std::stod(value));
}

} // namespace plugins
