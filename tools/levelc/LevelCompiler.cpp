/*
 * Compiles JSON level texts into FlatBuffers binaries by means of a schema read at run time. The
 * schema has to be loaded first, since its text is kept and used in each later parse. Every source
 * is then parsed and verified by itself, which fills its buffer, and build joins the texts of such
 * sources into one file, in the order given. A non-empty buffer is the mark that a source passed,
 * and build refuses any without it.
 */
#include "tools/levelc/LevelCompiler.h"

#include "schema/levels_generated.h"

#include <algorithm>
#include <filesystem>
#include <flatbuffers/idl.h>
#include <fstream>
#include <sstream>

namespace {

// An empty file is not an error here: it yields an empty string and true.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Parses `json` with root `rootType`; the finished buffer lands in `out`.
bool parseJson(const std::string& schemaText, const std::string& schemaPath, const char* rootType,
               const std::string& json, const std::string& jsonName, std::vector<uint8_t>& out,
               std::string& error) {
    // A fresh parser for each call, so nothing from an earlier text or a failed parse carries
    // over; the price is reading the schema again.
    flatbuffers::Parser parser;
    if (!parser.Parse(schemaText.c_str(), nullptr, schemaPath.c_str())) {
        error = parser.error_;
        return false;
    }
    // The root type can be set only after the schema defined it, and must be set before the JSON
    // is parsed against it.
    if (!parser.SetRootType(rootType)) {
        error = std::string("schema has no table ") + rootType;
        return false;
    }
    if (!parser.Parse(json.c_str(), nullptr, jsonName.c_str())) {
        error = parser.error_;
        return false;
    }
    // The finished buffer belongs to the parser's builder and goes away with it, so the bytes are
    // copied out.
    const uint8_t* p = parser.builder_.GetBufferPointer();
    out.assign(p, p + parser.builder_.GetSize());
    return true;
}

} // namespace

// The pointer leads into `buffer`, so it is valid only until the buffer changes or the source is
// destroyed.
const zelnarok::fbs::Timeline* LevelSource::timeline() const {
    return buffer.empty() ? nullptr : flatbuffers::GetRoot<zelnarok::fbs::Timeline>(buffer.data());
}

bool LevelCompiler::loadSchema(const std::string& path, std::string& error) {
    schemaPath = path;
    if (!readFile(path, schemaText)) {
        error = "cannot read schema " + path;
        return false;
    }
    // This parse only brings schema errors to light early; its result is dropped, and the text is
    // what later calls use.
    flatbuffers::Parser parser;
    if (!parser.Parse(schemaText.c_str(), nullptr, path.c_str())) {
        error = parser.error_;
        return false;
    }
    return true;
}

bool LevelCompiler::parse(LevelSource& source) const {
    // Cleared first, so that a source which fails now does not keep the buffer of an earlier
    // success.
    source.buffer.clear();
    source.error.clear();
    if (!readFile(source.path, source.text)) {
        source.error = source.path + ": cannot read file";
        return false;
    }
    // A JSON text with a NUL inside would be cut short silently by the parser.
    if (source.text.find('\0') != std::string::npos) {
        source.error = source.path + ": contains a NUL byte";
        return false;
    }
    std::vector<uint8_t> buffer;
    if (!parseJson(schemaText, schemaPath, "Timeline", source.text, source.path, buffer, source.error)) {
        return false;
    }
    // Limits the nesting depth to 64 and the number of tables to 1000000. The nullptr below means
    // that no file identifier is expected.
    flatbuffers::Verifier verifier(buffer.data(), buffer.size(), 64, 1000000);
    if (!verifier.VerifyBuffer<zelnarok::fbs::Timeline>(nullptr)) {
        source.error = source.path + ": parsed level does not verify";
        return false;
    }
    source.buffer = std::move(buffer);
    return true;
}

bool LevelCompiler::build(const std::vector<LevelSource>& sources, std::vector<uint8_t>& out,
                          std::string& error) const {
    // Each source already parsed on its own (with its own line numbers in errors); the whole
    // file is the same texts inside one Timelines object.
    std::string joined = "{\n\"timelines\": [\n";
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].buffer.empty()) {
            error = sources[i].path + ": not parsed";
            return false;
        }
        joined += sources[i].text;
        // A comma goes between texts but not after the last. The line break before it ends a
        // trailing // comment, which would otherwise swallow the comma.
        joined += i + 1 < sources.size() ? "\n,\n" : "\n";
    }
    joined += "]\n}\n";
    if (!parseJson(schemaText, schemaPath, "Timelines", joined, "<levels>", out, error)) {
        return false;
    }
    flatbuffers::Verifier verifier(out.data(), out.size(), 64, 1000000);
    if (!zelnarok::fbs::VerifyTimelinesBuffer(verifier)) {
        error = "level file does not verify";
        return false;
    }
    auto* root = zelnarok::fbs::GetTimelines(out.data());
    // Level i of the file has to be source i, so a differing count is an error. By now `out` is
    // already filled, even if false is returned.
    if (!root->timelines() || root->timelines()->size() != sources.size()) {
        error = "level file does not hold one timeline per source";
        return false;
    }
    return true;
}

// The file name decides before the folder: b/01.json comes ahead of a/02.json. Equal names fall
// back to the whole path, so the order does not depend on the input.
void LevelCompiler::sortByFileName(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        auto fa = std::filesystem::path(a).filename().string();
        auto fb = std::filesystem::path(b).filename().string();
        return fa != fb ? fa < fb : a < b;
    });
}
