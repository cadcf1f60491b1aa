/*
 * Measures text in points and breaks it into lines that fit a width. measure() converts the font
 * size to pixels, asks the rasterizer and converts the result back, keeping results in a cache for
 * the whole process. wrap() builds each line by measuring it again with one more word, and steps
 * through a word that is too wide with utf8Length(), so that a cut falls between characters.
 * fontFileFor() supplies the font file name that the other methods take.
 */
#include "engine/ui/TextMeasure.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/TextRasterizer.h"
#include "engine/scene/Stage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

namespace engine::ui {

std::string TextMeasure::fontFileFor(const std::string& name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The lowercase copy is for comparing; the name is returned with its own case, which matters
    // on some file systems. A bare ".ttf" is too short to count as a file.
    if (lower.size() > 4 && (lower.ends_with(".ttf") || lower.ends_with(".otf"))) {
        return name;
    }
    if (lower != "roboto" && !lower.empty()) {
        ErrorLog::reportOnce("system font \"" + name + "\" is not bundled; using " + defaultFontFile);
    }
    return defaultFontFile;
}

Size TextMeasure::measure(const std::string& fontFile, float fontSize, const std::string& text) {
    if (text.empty() || !(fontSize > 0.0f)) {
        // Empty text still has the height of a line.
        return {0.0f, fontSize > 0.0f ? fontSize : 0.0f};
    }
    const float factor = Stage::getDefault()->getContentScaleFactor();
    // At a scale factor of 2, a size of 12.3 becomes 25 pixels (24.6 rounded), and a measured
    // width of 50 pixels returns as 25 points. A tiny font still gets one pixel.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * factor)));
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (path.empty()) {
        return {0.0f, fontSize};
    }
    // Words repeat a lot in wrapped text; measuring each once is enough (per rasterizer: another
    // one may measure differently).
    TextRasterizer* rasterizer = TextRasterizer::getInstance();
    static std::map<std::tuple<const TextRasterizer*, std::string, int, std::string>, Size> cache;
    const auto key = std::make_tuple(rasterizer, path, pixelSize, text);
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    int width = 0;
    int height = 0;
    if (!rasterizer->measure(path, pixelSize, text, width, height)) {
        // Failures are not cached, so the next call tries again. In wrap() a width of 0 always
        // fits, so such text breaks only at '\n' when the width is positive.
        return {0.0f, fontSize};
    }
    const Size size{static_cast<float>(width) / factor, static_cast<float>(height) / factor};
    // Keeps the cache bounded by dropping it whole; later calls fill it again.
    if (cache.size() > 4096) {
        cache.clear();
    }
    cache.emplace(key, size);
    return size;
}

int TextMeasure::utf8Length(unsigned char lead) {
    // 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. Continuation bytes (0x80 to 0xBF) and 0xF8 and
    // above give 1, so a caller always moves forward.
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

std::vector<std::string> TextMeasure::wrap(const std::string& fontFile, float fontSize,
                                           const std::string& text, float width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (width <= 0.0f) {
            lines.push_back(paragraph);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < paragraph.size()) {
                // One word with the spaces before it.
                std::size_t wordEnd = paragraph.find_first_not_of(' ', i);
                wordEnd = wordEnd == std::string::npos ? paragraph.size() : paragraph.find(' ', wordEnd);
                if (wordEnd == std::string::npos) {
                    wordEnd = paragraph.size();
                }
                std::string piece = paragraph.substr(i, wordEnd - i);
                i = wordEnd;
                // The line is measured together with the new piece, since separately measured
                // widths need not add up to the same sum.
                if (measure(fontFile, fontSize, line + piece).width <= width) {
                    line += piece;
                    continue;
                }
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                    // The spaces before a word are dropped when it moves to a new line; a piece of
                    // nothing but spaces becomes empty.
                    piece.erase(0, piece.find_first_not_of(' ') == std::string::npos
                                       ? piece.size()
                                       : piece.find_first_not_of(' '));
                }
                // A word wider than the line is cut between characters.
                while (!piece.empty() && measure(fontFile, fontSize, piece).width > width) {
                    std::size_t cut = 0, next = 0;
                    while (next < piece.size()) {
                        const std::size_t step = static_cast<std::size_t>(utf8Length(piece[next]));
                        // The first character is taken without measuring, so each cut makes
                        // progress even when the width is less than one character. With characters
                        // 10 wide and a width of 35, "abcdef" is cut after "abc".
                        if (cut > 0 &&
                            measure(fontFile, fontSize, piece.substr(0, next + step)).width > width) {
                            break;
                        }
                        next += step;
                        cut = next;
                    }
                    // One character that is too wide by itself ends up here and stays on its line.
                    if (cut == 0 || cut >= piece.size()) {
                        break;
                    }
                    lines.push_back(piece.substr(0, cut));
                    piece.erase(0, cut);
                }
                // The rest stays open, so the next word can still join it.
                line = piece;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        // At most the text's length, where substr() gives an empty string; a final '\n' therefore
        // adds an empty last line.
        start = end + 1;
    }
    return lines;
}

} // namespace engine::ui
