#pragma once

#include "engine/platform/HttpTransport.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugins {

/// The JSON of the online game service (docs/services.md), both ways: requests are written
/// compactly, and every answer is read through these checks, so that nothing of it is used
/// before it was found to be of the contract's type and within its bounds.
class ServiceJson {
public:
    using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
    /// The contract's nesting limit for requests; answers are held to it too.
    static constexpr int maxDepth = 16;

    /// The text `fill` writes.
    template <class Fill> static std::string write(Fill fill) {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        fill(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    }
    static void writeString(Writer& w, const std::string& text) {
        w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    }

    /// An answer's body as an object, within the nesting limit.
    static bool parse(const std::string& body, rapidjson::Document& doc);
    /// The member `name` of an object; null when there is none (or `object` is no object).
    static const rapidjson::Value* member(const rapidjson::Value& object, const char* name);
    static bool getString(const rapidjson::Value& object, const char* name, std::size_t maxLength,
                          std::string& out);
    static bool getInt(const rapidjson::Value& object, const char* name, int64_t low, int64_t high,
                       int64_t& out);
    static bool getBool(const rapidjson::Value& object, const char* name, bool& out);

    /// The "best" flags of a verified run: beaten best ever, of the week, of the day.
    struct Flags {
        bool ever = false, week = false, day = false;
    };
    static bool getFlags(const rapidjson::Value& object, const char* name, Flags& out);
    /// A saved game of the service, {"name", "version", "data"}, of `name` and at most `maxBytes`.
    static bool getSave(const rapidjson::Value& object, const std::string& name, std::size_t maxBytes,
                        int64_t& version, std::vector<uint8_t>& bytes);

    /// The service's "error" code of a refusal, "" when the body carries none.
    static std::string errorCode(const engine::HttpResponse& response);
    /// The failure in a few words, for the listener's error text and the log.
    static std::string describeFailure(const engine::HttpResponse& response);
    /// Worth another try later: no answer, a busy or failing service.
    static bool isTransient(const engine::HttpResponse& response);
    /// The seconds of a Retry-After header (at most an hour); 0 without a usable one.
    static double retryAfter(const engine::HttpResponse& response);
};

} // namespace plugins
