// The shipped asset root holds everything the game names: sprite frames, sounds, particles, fonts and
// tables named as literals in src/, the sound files the boot scene preloads, and the fixed files of
// the app. Sounds are packed as Ogg Vorbis the audio backends can play (mono, 22050 Hz, one file
// for each sound name), effects must start and end at rest, and the music loops must run from
// their end into their start without a click.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <set>

#include "src/data/SoundModule.h"
#include "tests/assets/AssetFiles.h"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace {

using namespace assetcheck;

// ---- Ogg Vorbis ------------------------------------------------------------------------------------

struct Decoded {
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;
};

/// The packed sound decoded as the browser decodes it (stb_vorbis); "" or what is wrong with it.
std::string decodeOgg(const std::string& bytes, Decoded& out) {
    if (bytes.compare(0, 4, "OggS") != 0)
        return "not an Ogg stream";
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                int(bytes.size()), &out.channels, &out.rate, &samples);
    if (frames <= 0 || !samples) {
        std::free(samples);
        return "does not decode";
    }
    out.samples.assign(samples, samples + size_t(frames) * size_t(out.channels));
    std::free(samples);
    return "";
}

// ---- sounds ----------------------------------------------------------------------------------------

enum class SoundKind { Effect, Jingle, Loop };

struct ExpectedSound {
    const char* file;
    SoundKind kind;
};

// Every sound the boot scene preloads (by the names the game uses; SoundModule names the packed
// file), and how the game plays it.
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

/// Music and effects alike: mono Ogg Vorbis at the synthesiser's 22050 Hz.
constexpr int expectedRate = 22050;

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

TEST(Sounds, EverySoundNameHasItsOwnPackedFile) {
    std::set<std::string> files;
    for (const auto& s : expectedSounds) {
        const std::string packed = SoundModule::packedFile(s.file);
        EXPECT_NE(packed, s.file);
        EXPECT_EQ(packed.substr(packed.size() - 4), ".ogg") << packed;
        files.insert(packed);
    }
    EXPECT_EQ(files.size(), std::size(expectedSounds));
    EXPECT_EQ(SoundModule::packedFile("sounds/unknown.wav"), "sounds/unknown.wav");
    // nothing is shipped twice: the old WAV files are gone from the asset root
    for (const auto& entry : std::filesystem::directory_iterator(assetRoot() / "sounds"))
        EXPECT_TRUE(files.count("sounds/" + entry.path().filename().string())) << entry.path();
}

TEST(Sounds, EveryPreloadedSoundIsPlayableMonoVorbis) {
    for (const auto& s : expectedSounds) {
        SCOPED_TRACE(s.file);
        auto bytes = readFile(assetRoot() / SoundModule::packedFile(s.file));
        ASSERT_TRUE(bytes.has_value()) << "missing from " << assetRoot();
        Decoded wav;
        ASSERT_EQ(decodeOgg(*bytes, wav), "");
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, expectedRate);
        ASSERT_FALSE(wav.samples.empty());

        int peak = 0;
        for (int16_t v : wav.samples)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_LT(peak, 32767) << "clipped";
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
        auto bytes = readFile(assetRoot() / SoundModule::packedFile(s.file));
        ASSERT_TRUE(bytes.has_value());
        Decoded wav;
        ASSERT_EQ(decodeOgg(*bytes, wav), "");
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
    for (const char* ext : {".png", ".wav", ".ogg", ".plist", ".ttf", ".json"})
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
                found = std::filesystem::is_regular_file(assetRoot() / SoundModule::packedFile(lit.text)) ||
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
