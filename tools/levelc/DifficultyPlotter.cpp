/*
 * Turns level summaries into a picture with two panels of bars that share one horizontal layout. A
 * first pass over the summaries collects the distinct levels and skills and the vertical scale of
 * the lower panel; the grids are drawn next, then the bars on top of them, then labels and legend.
 * A level's position in the sorted list picks its slot, and a skill's position in order of first
 * appearance picks the bar within the slot. Writing a PNG is the same plot handed to the canvas's
 * encoder, refused when there is nothing to draw.
 */
#include "tools/levelc/DifficultyPlotter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Rgb = PlotCanvas::Rgb;

constexpr Rgb background{18, 20, 30};
constexpr Rgb ink{220, 224, 235};
constexpr Rgb dim{110, 116, 135};
constexpr Rgb grid{42, 46, 62};

// novice, casual, expert, perfect, then anything else.
Rgb skillColor(const std::string& skill) {
    if (skill == "novice") {
        return {120, 200, 120};
    }
    if (skill == "casual") {
        return {90, 160, 240};
    }
    if (skill == "expert") {
        return {240, 170, 60};
    }
    if (skill == "perfect") {
        return {230, 90, 110};
    }
    return {200, 200, 200};
}

// Halfway to white, rounded down: 120 becomes 187. The sum is computed as int, so it does not wrap
// at 255 before the division.
Rgb lighter(Rgb c) {
    return {static_cast<uint8_t>((c.r + 255) / 2), static_cast<uint8_t>((c.g + 255) / 2),
            static_cast<uint8_t>((c.b + 255) / 2)};
}

} // namespace

PlotCanvas DifficultyPlotter::plot(const std::vector<LevelChecker::LevelSummary>& summaries) {
    std::vector<int> levels;
    std::vector<std::string> skills;
    // The lower scale reaches at least 3 ships, which also keeps yLost from dividing by zero when
    // no ship was lost.
    int worstLost = 3;
    for (const auto& s : summaries) {
        if (std::find(levels.begin(), levels.end(), s.level) == levels.end()) {
            levels.push_back(s.level);
        }
        if (std::find(skills.begin(), skills.end(), s.skill) == skills.end()) {
            skills.push_back(s.skill);
        }
        worstLost = std::max(worstLost, s.maxDeaths);
    }
    std::sort(levels.begin(), levels.end());

    constexpr int width = 760;
    constexpr int left = 60;
    constexpr int right = 20;
    constexpr int panelHeight = 200;
    constexpr int barWidth = 16;
    constexpr int barGap = 3;
    const int top1 = 44;
    const int top2 = top1 + panelHeight + 60;
    const int height = top2 + panelHeight + 70;
    PlotCanvas canvas(width, height, background);
    canvas.text(left, 12, "DIFFICULTY CURVE: THE AUTOPILOT AT EVERY SKILL", ink, 2);

    // At least one slot, since the width is divided by it even when there are no summaries. Five
    // levels give (760 - 60 - 20) / 5 = 136 pixels each.
    const int slots = std::max<int>(1, static_cast<int>(levels.size()));
    const int slotWidth = (width - left - right) / slots;
    // The last bar needs no gap after it: four skills take 4 * 19 - 3 = 73 pixels, and groupLeft
    // centres them in the slot.
    const int groupWidth = static_cast<int>(skills.size()) * (barWidth + barGap) - barGap;
    auto groupLeft = [&](std::size_t levelIndex) {
        return left + static_cast<int>(levelIndex) * slotWidth + (slotWidth - groupWidth) / 2;
    };

    // Completion, in per cent of the runs.
    canvas.text(left, top1 - 14, "COMPLETED, % OF RUNS (SOLID: WITHOUT A CONTINUE)", ink, 1);
    for (int pct = 0; pct <= 100; pct += 20) {
        // y grows downwards, so values are subtracted from the panel's base: 20 per cent lies 40
        // pixels above it.
        const int y = top1 + panelHeight - pct * panelHeight / 100;
        canvas.hline(left, width - right, y, pct == 0 ? dim : grid);
        const std::string label = std::to_string(pct);
        canvas.text(left - 8 - PlotCanvas::textWidth(label, 1), y - 2, label, dim, 1);
    }
    // Ships lost a run: the mean as the bar, the worst run as a tick.
    canvas.text(left, top2 - 14, "SHIPS LOST A RUN (BAR: MEAN, TICK: WORST RUN)", ink, 1);
    // Maps ships to a y in the lower panel. With worstLost 3, a mean of 1.5 lands 100 pixels above
    // the base.
    auto yLost = [&](double lost) {
        return top2 + panelHeight - static_cast<int>(std::lround(lost * panelHeight / worstLost));
    };
    for (int n = 0; n <= worstLost; ++n) {
        const int y = yLost(n);
        canvas.hline(left, width - right, y, n == 0 ? dim : grid);
        const std::string label = std::to_string(n);
        canvas.text(left - 8 - PlotCanvas::textWidth(label, 1), y - 2, label, dim, 1);
    }

    for (const auto& s : summaries) {
        // The divisions below need at least one run. The level and skill were collected already,
        // so their place stays as an empty gap.
        if (s.runs == 0) {
            continue;
        }
        const auto levelIndex =
            static_cast<std::size_t>(std::find(levels.begin(), levels.end(), s.level) - levels.begin());
        // Both searches succeed, because the first loop entered each summary's level and skill.
        // Two summaries for the same pair would be drawn over each other.
        const auto skillIndex =
            static_cast<int>(std::find(skills.begin(), skills.end(), s.skill) - skills.begin());
        const int x = groupLeft(levelIndex) + skillIndex * (barWidth + barGap);
        const Rgb color = skillColor(s.skill);

        // Of 5 runs with 3 completed and 2 of them clean, the bar is 120 pixels high: 80 solid
        // from the base and 40 lighter above.
        const int all = s.completions * panelHeight / s.runs;
        const int clean = s.cleanCompletions * panelHeight / s.runs;
        const int base1 = top1 + panelHeight;
        canvas.fill(x, base1 - all, barWidth, all - clean, lighter(color));
        canvas.fill(x, base1 - clean, barWidth, clean, color);

        const double mean = static_cast<double>(s.totalDeaths) / s.runs;
        const int yMean = yLost(mean);
        canvas.fill(x, yMean, barWidth, top2 + panelHeight - yMean, color);
        // Drawn after the mean bar, and 2 pixels wider on each side, so the tick stays visible
        // where both meet.
        canvas.fill(x - 2, yLost(s.maxDeaths) - 1, barWidth + 4, 2, ink);
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Levels are numbered from 0 in the summaries and from 1 in the picture.
        const std::string label = "LEVEL " + std::to_string(levels[i] + 1);
        const int cx = groupLeft(i) + groupWidth / 2 - PlotCanvas::textWidth(label, 1) / 2;
        canvas.text(cx, top1 + panelHeight + 8, label, ink, 1);
        canvas.text(cx, top2 + panelHeight + 8, label, ink, 1);
    }

    int x = left;
    const int legendY = height - 30;
    for (const std::string& skill : skills) {
        canvas.fill(x, legendY, 12, 10, skillColor(skill));
        x = canvas.text(x + 18, legendY + 2, skill, ink, 1) + 24;
    }
    // The legend shows the largest run count; a level and skill with fewer runs is not marked.
    int runs = 0;
    for (const auto& s : summaries) {
        runs = std::max(runs, s.runs);
    }
    canvas.text(x + 12, legendY + 2, std::to_string(runs) + " RUNS PER LEVEL AND SKILL", dim, 1);
    return canvas;
}

bool DifficultyPlotter::writePng(const std::vector<LevelChecker::LevelSummary>& summaries,
                                 const std::string& path, std::string& error) {
    if (summaries.empty()) {
        error = "no levels to plot";
        return false;
    }
    return plot(summaries).writePng(path, engine::PngEncoder::Deflate::Compressed, error);
}
