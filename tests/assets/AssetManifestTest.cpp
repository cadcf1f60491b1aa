// The shipped asset root holds everything the game names: sprite frames, sounds, particles, fonts and
// tables named as literals in src/, the sound files the boot scene preloads, and the fixed files of
// the app. Sounds must be PCM the audio backends can play (mono; music at 8000 Hz in 16 bits,
// effects at 11025 Hz in 8), effects must start and end at rest, and the music loops must run
// from their end into their start without a click.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <set>

#include "tests/assets/AssetFiles.h"

namespace {

using namespace assetcheck;

// ---- RIFF/WAVE -------------------------------------------------------------------------------------

struct Wav {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples; // 8-bit files scaled to the 16-bit range
};

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

/// Reads an uncompressed RIFF/WAVE file; returns an empty string or what is wrong with it.
std::string parseWav(const std::string& b, Wav& wav) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return "not RIFF/WAVE";
    if (uint64_t(le32(b, 4)) + 8 > b.size())
        return "RIFF size runs past the end of the file";
    bool haveFmt = false, haveData = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        std::string id = b.substr(at, 4);
        uint64_t size = le32(b, at + 4);
        size_t body = at + 8;
        if (body + size > b.size())
            return "chunk '" + id + "' runs past the end of the file";
        if (id == "fmt ") {
            if (size < 16)
                return "fmt chunk too short";
            wav.format = le16(b, body);
            wav.channels = le16(b, body + 2);
            wav.rate = le32(b, body + 4);
            uint32_t byteRate = le32(b, body + 8);
            uint16_t blockAlign = le16(b, body + 12);
            wav.bits = le16(b, body + 14);
            if (wav.format != 1)
                return "not PCM (format tag " + std::to_string(wav.format) + ")";
            if (wav.channels == 0 || wav.bits == 0 || blockAlign != wav.channels * wav.bits / 8 ||
                byteRate != wav.rate * blockAlign)
                return "inconsistent fmt chunk";
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt)
                return "data chunk before fmt chunk";
            if (size % (wav.channels * wav.bits / 8) != 0)
                return "data chunk not a whole number of frames";
            if (wav.bits == 16) {
                wav.samples.resize(size / 2);
                for (size_t i = 0; i < wav.samples.size(); ++i)
                    wav.samples[i] = static_cast<int16_t>(le16(b, body + 2 * i));
            } else if (wav.bits == 8) {
                // 8-bit WAV samples are unsigned, silence at 128
                wav.samples.resize(size);
                for (size_t i = 0; i < wav.samples.size(); ++i)
                    wav.samples[i] = static_cast<int16_t>((int(uint8_t(b[body + i])) - 128) * 256);
            } else {
                return "unsupported sample size " + std::to_string(wav.bits);
            }
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    if (!haveFmt)
        return "no fmt chunk";
    if (!haveData)
        return "no data chunk";
    return "";
}

std::string makeWav(const std::vector<int16_t>& samples) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [](std::string& s, uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    std::string s = "RIFF";
    put32(s, uint32_t(36 + samples.size() * 2));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, 22050);
    put32(s, 44100);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, uint32_t(samples.size() * 2));
    for (int16_t v : samples)
        put16(s, uint16_t(v));
    return s;
}

TEST(WavReader, AcceptsPcmAndNamesWhatIsBroken) {
    const std::string good = makeWav({0, 1000, -1000, 0});
    Wav wav;
    ASSERT_EQ(parseWav(good, wav), "");
    EXPECT_EQ(wav.samples, (std::vector<int16_t>{0, 1000, -1000, 0}));

    // the same header with 8-bit unsigned samples: silence at 128
    std::string eight = good.substr(0, 44);
    eight.replace(28, 4, std::string("\x22\x56\x00\x00", 4)); // byte rate 22050
    eight.replace(32, 4, std::string("\x01\x00\x08\x00", 4)); // block align 1, 8 bits
    eight.replace(40, 4, std::string("\x04\x00\x00\x00", 4)); // 4 data bytes
    eight.replace(4, 4, std::string("\x28\x00\x00\x00", 4));
    eight += std::string("\x80\xff\x01\x80", 4);
    Wav wav8;
    ASSERT_EQ(parseWav(eight, wav8), "");
    EXPECT_EQ(wav8.bits, 8);
    EXPECT_EQ(wav8.samples, (std::vector<int16_t>{0, 32512, -32512, 0}));

    struct Case {
        const char* what;
        std::string bytes;
    };
    auto patched = [&](size_t at, const std::string& with) {
        std::string s = good;
        s.replace(at, with.size(), with);
        return s;
    };
    const Case broken[] = {
        {"truncated header", good.substr(0, 10)},
        {"big-endian RIFX", patched(0, "RIFX")},
        {"not WAVE", patched(8, "AVI ")},
        {"float samples", patched(20, std::string("\x03\x00", 2))},
        {"data past the end", good.substr(0, good.size() - 2)},
        {"block align wrong", patched(32, std::string("\x04\x00", 2))},
        {"no data chunk", patched(4, std::string("\x1c\x00\x00\x00", 4)).substr(0, 36)},
    };
    for (const auto& c : broken) {
        Wav w;
        EXPECT_NE(parseWav(c.bytes, w), "") << c.what;
    }
}

// ---- sounds ----------------------------------------------------------------------------------------

enum class SoundKind { Effect, Jingle, Loop };

struct ExpectedSound {
    const char* file;
    SoundKind kind;
};

// Every sound the boot scene preloads, and how the game plays it.
const ExpectedSound expectedSounds[] = {
    {"sounds/soundtrack.wav", SoundKind::Loop}, {"sounds/coin.wav", SoundKind::Effect},
    {"sounds/combo.wav", SoundKind::Effect},    {"sounds/shield.wav", SoundKind::Effect},
    {"sounds/void.wav", SoundKind::Effect},     {"sounds/comet.wav", SoundKind::Effect},
    {"sounds/boom.wav", SoundKind::Effect},     {"sounds/bigboom.wav", SoundKind::Effect},
    {"sounds/explode.wav", SoundKind::Effect},  {"sounds/explode_boss.wav", SoundKind::Effect},
    {"sounds/gameover.wav", SoundKind::Effect}, {"sounds/hit.wav", SoundKind::Effect},
    {"sounds/turbo.wav", SoundKind::Effect},    {"sounds/level_complete.wav", SoundKind::Jingle},
    {"sounds/boss.wav", SoundKind::Loop},
};

/// Music peaks far below full scale and keeps 16 bits, at 8000 Hz; effects peak near it and fit in
/// 8, at 11025 Hz for their crackle.
uint16_t expectedBits(SoundKind kind) {
    return kind == SoundKind::Effect ? 8 : 16;
}
uint32_t expectedRate(SoundKind kind) {
    return kind == SoundKind::Effect ? 11025 : 8000;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1)))];
}

/// Energy of the sample steps in a window of 2 * half samples centred on `centre`, read circularly.
double stepEnergy(const std::vector<int16_t>& x, size_t centre, size_t half) {
    double sum = 0.0;
    size_t n = x.size();
    for (size_t k = 0; k < 2 * half; ++k) {
        size_t i = (centre + n - half + k) % n;
        double d = double(x[(i + 1) % n]) - double(x[i]);
        sum += d * d;
    }
    return sum;
}

TEST(Sounds, EveryPreloadedSoundIsPlayableMonoPcm) {
    for (const auto& s : expectedSounds) {
        SCOPED_TRACE(s.file);
        auto bytes = readFile(assetRoot() / s.file);
        ASSERT_TRUE(bytes.has_value()) << "missing from " << assetRoot();
        Wav wav;
        ASSERT_EQ(parseWav(*bytes, wav), "");
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, expectedBits(s.kind));
        EXPECT_EQ(wav.rate, expectedRate(s.kind));
        ASSERT_FALSE(wav.samples.empty());

        int peak = 0;
        for (int16_t v : wav.samples)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_LT(peak, 32767) << "clipped"; // an 8-bit file reaches 32768 only at its clipped floor
        EXPECT_GT(peak, 32768 / 20) << "nearly silent";

        double seconds = double(wav.samples.size()) / wav.rate;
        if (s.kind == SoundKind::Loop) {
            EXPECT_GE(seconds, 30.0);
            EXPECT_LE(seconds, 40.0);
        } else {
            EXPECT_LE(seconds, s.kind == SoundKind::Effect ? 4.0 : 8.0);
            // a one-shot that starts or stops away from zero clicks
            EXPECT_LE(std::abs(int(wav.samples.front())), 328);
            EXPECT_LE(std::abs(int(wav.samples.back())), 328);
        }
    }
}

TEST(Sounds, MusicLoopsRunFromTheirEndIntoTheirStart) {
    for (const auto& s : expectedSounds) {
        if (s.kind != SoundKind::Loop)
            continue;
        SCOPED_TRACE(s.file);
        auto bytes = readFile(assetRoot() / s.file);
        ASSERT_TRUE(bytes.has_value());
        Wav wav;
        ASSERT_EQ(parseWav(*bytes, wav), "");
        const auto& x = wav.samples;
        ASSERT_GT(x.size(), 4096u);

        std::vector<double> steps;
        steps.reserve(x.size());
        for (size_t i = 0; i + 1 < x.size(); ++i)
            steps.push_back(std::abs(double(x[i + 1]) - double(x[i])));
        double seam = std::abs(double(x.front()) - double(x.back()));
        EXPECT_LE(seam, percentile(steps, 0.99)) << "the loop point jumps";

        // a click spreads energy over the high frequencies: compare the steps around the seam with
        // the same measure everywhere else in the track
        const size_t half = 128;
        std::vector<double> windows;
        for (size_t c = 2 * half; c + 2 * half < x.size(); c += 2 * half)
            windows.push_back(stepEnergy(x, c, half));
        EXPECT_LE(stepEnergy(x, 0, half), percentile(windows, 0.99))
            << "high-frequency burst at the loop point";
    }
}

// ---- sprite sheet and named files ------------------------------------------------------------------

/// Frame names of pack.plist's "frames" dictionary, or an explanation of why there are none.
std::set<std::string> packFrames(std::string& error) {
    std::set<std::string> frames;
    auto path = assetRoot() / "pack.plist";
    pugi::xml_document doc;
    if (!std::filesystem::exists(path)) {
        error = "pack.plist is missing from " + assetRoot().string() + " (the sprite sheet has not landed)";
        return frames;
    }
    auto parsed = doc.load_file(path.c_str());
    if (!parsed) {
        error = std::string("pack.plist does not parse: ") + parsed.description();
        return frames;
    }
    for (auto key : doc.child("plist").child("dict").children("key")) {
        if (std::string(key.text().get()) != "frames")
            continue;
        auto dict = key.next_sibling();
        if (std::string(dict.name()) != "dict")
            break;
        for (auto name : dict.children("key"))
            frames.insert(name.text().get());
    }
    if (frames.empty())
        error = "pack.plist has no frames dictionary";
    return frames;
}

TEST(ShippedAssets, FilesTheAppNamesExist) {
    const char* files[] = {
        "tobrin_logo.png",
        "fontmap2.png",
        "fonts/Roboto/Roboto-Regular.ttf",
        "particles.plist",
        "particles_galaxy.plist",
        "particles_comet.plist",
        "strings/strings.json",
        ".iap_config",
    };
    for (const char* f : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(assetRoot() / f)) << f;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool namesAsset(const std::string& literal) {
    for (const char* ext : {".png", ".wav", ".plist", ".ttf", ".json"})
        if (endsWith(literal, ext))
            return true;
    return false;
}

bool isPattern(const std::string& name) {
    return name.find('%') != std::string::npos || name.find('<') != std::string::npos;
}

/// Whether any file under the asset root matches a name with a hole in it: a printf conversion
/// ("strings/strings-%s.json") or a placeholder written in a comment ("strings/strings-<code>.json").
bool patternMatchesAFile(const std::string& pattern, const std::set<std::string>& frames) {
    std::string re;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            // flags, width and length modifiers, then the conversion itself
            size_t j = pattern.find_first_not_of("-+ #0123456789.hlLqjzt", i + 1);
            char conv = j == std::string::npos ? 's' : pattern[j];
            re += std::strchr("diuxX", conv) ? "[0-9a-fA-F]+" : "[^/]+";
            i = j == std::string::npos ? pattern.size() : j;
        } else if (c == '<' && pattern.find('>', i) != std::string::npos) {
            i = pattern.find('>', i);
            re += "[^/]+";
        } else if (std::strchr(".^$|()[]{}*+?\\", c)) {
            re += '\\';
            re += c;
        } else {
            re += c;
        }
    }
    std::regex rx(re);
    for (const auto& f : frames)
        if (std::regex_match(f, rx))
            return true;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(assetRoot(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        auto rel = std::filesystem::relative(it->path(), assetRoot()).generic_string();
        if (std::regex_match(rel, rx))
            return true;
    }
    return false;
}

// Names of files the app writes rather than reads (numbered screenshots); they are not assets.
const std::set<std::string> writtenFiles = {"frame_%06llu.png"};

TEST(LiteralScan, FindsQuotedTextAndSkipsCharacterLiterals) {
    struct Case {
        const char* source;
        std::vector<std::string> literals;
    };
    const Case cases[] = {
        {R"(play("sounds/hit.wav", false);)", {"sounds/hit.wav"}},
        {R"(a("x.png"); b("y.plist");)", {"x.png", "y.plist"}},
        {R"(char q = '"'; f("z.png");)", {"z.png"}},
        {R"(s = "say \"hi\".png";)", {R"(say \"hi\".png)"}},
        {"// shown as \"ship.png\"\nint x;", {"ship.png"}},
        {"no literals here", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& l : stringLiterals(c.source, "f"))
            got.push_back(l.text);
        EXPECT_EQ(got, c.literals) << c.source;
    }
    auto lines = stringLiterals("a\n\nf(\"b.png\");", "dir/f.cpp");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].where, "dir/f.cpp:3");
}

TEST(SourceAssets, EveryAssetNamedInTheSourcesIsShipped) {
    std::string frameError;
    auto frames = packFrames(frameError);
    std::vector<std::string> missing;
    size_t checked = 0;
    for (const auto& file : gameSources()) {
        auto text = readFile(file);
        ASSERT_TRUE(text.has_value()) << file;
        for (const auto& lit : stringLiterals(*text, relativeToSource(file))) {
            // an absolute path is not an asset name, and a bare ".json" is the tail of a name built in code
            if (!namesAsset(lit.text) || lit.text.front() == '/' || lit.text.front() == '.')
                continue;
            if (writtenFiles.count(lit.text))
                continue;
            ++checked;
            bool found;
            if (isPattern(lit.text))
                found = patternMatchesAFile(lit.text, frames);
            else
                found = std::filesystem::is_regular_file(assetRoot() / lit.text) ||
                        (endsWith(lit.text, ".png") && frames.count(lit.text));
            if (!found) {
                std::string why = endsWith(lit.text, ".png") && frames.empty() ? " [" + frameError + "]" : "";
                missing.push_back("\"" + lit.text + "\" (" + lit.where + ")" + why);
            }
        }
    }
    std::string report;
    for (const auto& m : missing)
        report += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << checked
                                 << " asset names in src/ are neither files in " << assetRoot()
                                 << " nor frames of pack.plist:" << report;
}

} // namespace
