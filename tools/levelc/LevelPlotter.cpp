/*
 * Plays every level on paper, then draws the results on one canvas. playLevel runs the walker,
 * whose callback fills a Walk with releases, pickups and loop passes, and sorts the releases into
 * bins of one second. plot needs all levels played before it draws, because the panels share a
 * time axis and a vertical scale taken from the longest level and the highest bin. writePng
 * encodes the finished canvas.
 */
#include "tools/levelc/LevelPlotter.h"

#include "schema/levels_generated.h"
#include "src/data/LevelWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace zelnarok::fbs;
using Rgb = PlotCanvas::Rgb;

namespace {

constexpr long maxSteps = 1000000;
// The epilogue is drawn as if the boss fell at the halt; it starts this much later in the game.
constexpr double epilogueDelay = 11.0;
// Room kept on the time axis after the level end or boss halt, in seconds.
constexpr double runTail = 8.0;

const Rgb background{24, 26, 34};
const Rgb panel{33, 36, 48};
const Rgb grid{58, 62, 78};
const Rgb ink{220, 222, 232};
const Rgb dim{140, 144, 160};
const Rgb endMark{235, 70, 60};
const Rgb bossMark{250, 160, 60};
// Stands for any kind or bonus number that has no entry in the tables below.
const Rgb unknownKind{255, 255, 255};

// Indexed by the numeric value of BreakableType, and the legend turns the index back into a name,
// so the order must follow the enum.
const Rgb kindColors[] = {
    {160, 115, 80},  // Meteoroid
    {80, 200, 120},  // Ufo1
    {60, 150, 235},  // Ufo2
    {175, 105, 235}, // Ufo3
    {230, 40, 40},   // Boss
    {150, 150, 160}, // Asteroid
    {95, 95, 110},   // AsteroidXl
    {250, 225, 60},  // Duck
    {250, 165, 40},  // DuckMirrored
    {240, 90, 165},  // EnemyShip
    {120, 230, 240}, // Comet
    {200, 200, 95},  // Spike
};
// Follows the table's length and doubles as the bin slot for unknown kinds. A kind added to the
// enum without a color is drawn white and has no legend entry.
constexpr int kindCount = static_cast<int>(sizeof kindColors / sizeof kindColors[0]);

// Indexed by the numeric value of BonusType, in the same way. None needs no entry, since the walk
// does not record it as a pickup.
const Rgb bonusColors[] = {
    {255, 215, 0},   // Star
    {255, 110, 0},   // Turbo
    {110, 255, 110}, // Points500
    {110, 185, 255}, // Shield
};
constexpr int bonusCount = static_cast<int>(sizeof bonusColors / sizeof bonusColors[0]);

Rgb kindColor(int kind) {
    return kind >= 0 && kind < kindCount ? kindColors[kind] : unknownKind;
}

struct Release {
    double t;
    int kind;
};
struct Pickup {
    double t;
    int bonus;
};
// One run through a loop body. Depth 0 is the outermost loop; the number selects the shade of the
// band.
struct Pass {
    double from, to;
    int depth;
    int number;
};

// The timeline played on paper, collecting what the picture shows.
struct Walk {
    const flatbuffers::Vector<flatbuffers::Offset<Action>>* actions = nullptr;
    int size = 0;
    LevelWalker walker;
    /// When the pass of each open loop began, innermost last.
    std::vector<double> passStarts;
    std::vector<Release> released;
    std::vector<Pickup> pickups;
    std::vector<Pass> passes;

    float waitOf(int i) const { return actions->Get(static_cast<flatbuffers::uoffset_t>(i))->wait(); }

    // Plays from `index` at time `t` until the index reaches `stop`; the time of the last action.
    double play(int index, double t, int stop) {
        return walker.walk(*actions, index, t, stop, maxSteps,
                           [this](int, double time, const Action& a, const LevelStep& step) {
                               switch (step.kind) {
                               case LevelStep::Kind::LoopOpen:
                                   passStarts.push_back(time);
                                   break;
                               case LevelStep::Kind::LoopAgain:
                               case LevelStep::Kind::LoopDone:
                                   // A loop opened at 4 s whose LoopEnd plays at 6 s and 8 s gives
                                   // passes 4 to 6 and 6 to 8. The step's depth counts the loop
                                   // being closed, so subtracting 1 gives 0 for the outermost.
                                   passes.push_back({passStarts.back(), time, step.depth - 1, step.value});
                                   if (step.kind == LevelStep::Kind::LoopAgain) {
                                       // The next pass starts where this one ends, so the bands
                                       // join without a gap.
                                       passStarts.back() = time;
                                   } else {
                                       passStarts.pop_back();
                                   }
                                   break;
                               case LevelStep::Kind::Release:
                                   released.push_back({time, static_cast<int>(a.breakable())});
                                   if (a.bonus() != BonusType::None) {
                                       pickups.push_back({time, static_cast<int>(a.bonus())});
                                   }
                                   break;
                               default:
                                   break;
                               }
                           });
    }
};

struct Played {
    Walk walk;
    double end = 0.0;
    bool boss = false;
    double extent = 0.0;
    std::vector<std::vector<int>> bins; // per second, count per kind slot (kindCount = unknown)
};

Played playLevel(const Timeline* timeline) {
    Played p;
    // A missing timeline leaves the size at 0, which plot draws as a panel without actions.
    if (!timeline) {
        return p;
    }
    Walk& w = p.walk;
    w.actions = timeline->actions();
    w.size = w.actions ? static_cast<int>(w.actions->size()) : 0;
    p.boss = timeline->boss_level();
    if (w.size == 0) {
        return p;
    }
    const int stop = timeline->end_index();
    p.end = w.play(0, w.waitOf(0), stop);
    p.extent = p.end + runTail;
    // The epilogue is played only after a complete first play, since a cut one has not reached the
    // halt, and only when actions remain from `stop` on.
    if (p.boss && stop >= 0 && stop < w.size && !w.walker.truncated) {
        // Both loop stacks are emptied together. A loop still open at the halt must not run on
        // into the epilogue, and the two must match, as the callback takes the back of passStarts
        // for each pass that ends.
        w.walker.loops.clear();
        w.passStarts.clear();
        // A halt at 60 s puts the epilogue's first action at 71 s. The extra second leaves room
        // for the bar of its last action.
        p.extent = std::max(p.extent, w.play(stop, p.end + epilogueDelay, w.size) + 1.0);
    }
    for (const auto& r : w.released) {
        p.extent = std::max(p.extent, r.t + 1.0);
    }
    // One bin more than the rounded extent: 67.3 s gives 69 bins, so the second a release falls in
    // has a bin even at the very end.
    const auto seconds = static_cast<std::size_t>(std::ceil(p.extent)) + 1;
    p.bins.assign(seconds, std::vector<int>(kindCount + 1, 0));
    for (const auto& r : w.released) {
        // The cast drops the fraction, so 12.9 s goes to bin 12. The clamp matters because
        // converting a negative double to an unsigned type is undefined.
        const auto bin = static_cast<std::size_t>(std::max(0.0, r.t));
        const int slot = r.kind >= 0 && r.kind < kindCount ? r.kind : kindCount;
        if (bin < p.bins.size()) {
            ++p.bins[bin][static_cast<std::size_t>(slot)];
        }
    }
    return p;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f S", s);
    return buf;
}

} // namespace

PlotCanvas LevelPlotter::plot(const std::vector<Level>& levels, std::vector<Summary>* summaries) {
    std::vector<Played> played;
    played.reserve(levels.size());
    double extent = 10.0;
    // Starting at 1 keeps the division for `unit` valid when no level releases anything.
    int peak = 1;
    for (const auto& level : levels) {
        played.push_back(playLevel(level.timeline));
        extent = std::max(extent, played.back().extent);
        for (const auto& bin : played.back().bins) {
            int total = 0;
            for (int n : bin) {
                total += n;
            }
            peak = std::max(peak, total);
        }
    }
    // Rounds up to whole tens, so 68 s becomes 70 and the last grid line falls on the right edge
    // of the plot.
    extent = std::ceil(extent / 10.0) * 10.0;

    constexpr int left = 44, right = 24, header = 34, panelHeight = 176, legendHeight = 70;
    constexpr int plotHeight = 100;
    // An extent of 70 s gives 44 + 420 + 24 = 488 pixels.
    const int width = left + static_cast<int>(extent) * pixelsPerSecond + right;
    const int height = header + static_cast<int>(levels.size()) * panelHeight + legendHeight;
    PlotCanvas canvas(width, height, background);
    canvas.text(left, 10, "LEVEL TIMELINES: RELEASES PER SECOND BY KIND, PICKUPS, LOOP PASSES", ink);
    canvas.text(left, 22, "(EVERY RANDOM VARIABLE DRAWS 0; SCHEDULER SECONDS)", dim, 1);

    // Whole pixels per release, the same in all panels. A peak of 30 gives 3, so the highest bar
    // is 90 pixels; a peak of 2 would give 50 and is held to 12. The lower bound keeps a release
    // from vanishing.
    const int unit = std::clamp(plotHeight / peak, 1, 12);
    auto xOf = [&](double t) { return left + static_cast<int>(std::lround(t * pixelsPerSecond)); };

    for (std::size_t i = 0; i < played.size(); ++i) {
        const Played& p = played[i];
        const int top = header + static_cast<int>(i) * panelHeight;
        canvas.fill(4, top + 2, width - 8, panelHeight - 6, panel);
        const std::string title = "LEVEL " + std::to_string(i) + "  " + levels[i].name;
        canvas.text(left, top + 8, title, ink);

        const int loopTop = top + 24;
        // 136 pixels below the panel's top, which leaves 40 of its 176 for pickups and second
        // labels.
        const int base = top + 36 + plotHeight; // the time axis
        // Grid: a line every 10 s, labels every 30 s.
        for (int s = 0; s <= static_cast<int>(extent); s += 10) {
            canvas.vline(xOf(s), top + 36, base, grid);
            if (s % 30 == 0) {
                const std::string label = std::to_string(s);
                canvas.text(xOf(s) - PlotCanvas::textWidth(label, 1) / 2, base + 20, label, dim, 1);
            }
        }
        // A peak of 10 is labeled in steps of 2. Below 4 the quarter is 0, and without the minimum
        // of 1 this loop would not advance.
        for (int n = 0; n <= peak; n += std::max(1, peak / 4)) {
            const int y = base - n * unit;
            canvas.hline(left, width - right, y, grid);
            const std::string label = std::to_string(n);
            canvas.text(left - 6 - PlotCanvas::textWidth(label, 1), y - 2, label, dim, 1);
        }
        canvas.hline(left, width - right, base, dim);

        // Loop passes: alternating bands, one row per nesting depth.
        for (const auto& pass : p.walk.passes) {
            // Depth 1 and deeper share the second row. Two rows of 6 pixels fill the gap from
            // loopTop to the plot; a third would cover the bars.
            const int y = loopTop + std::min(pass.depth, 1) * 6;
            // A pass that takes no time still gets one pixel.
            const int x0 = xOf(pass.from), x1 = std::max(x0 + 1, xOf(pass.to));
            canvas.fill(x0, y, x1 - x0, 5, pass.number % 2 ? Rgb{110, 120, 200} : Rgb{70, 80, 150});
            canvas.fill(x0, y, 1, 5, ink);
        }

        // Releases per second, stacked by kind.
        for (std::size_t s = 0; s < p.bins.size(); ++s) {
            // Each kind starts where the one below it stopped, and the slot for unknown kinds goes
            // on top.
            int y = base;
            for (int k = 0; k <= kindCount; ++k) {
                const int n = p.bins[s][static_cast<std::size_t>(k)];
                if (n > 0) {
                    // A bar is one pixel narrower than its second, so neighbors stay apart.
                    canvas.fill(xOf(static_cast<double>(s)) + 1, y - n * unit, pixelsPerSecond - 1, n * unit,
                                kindColor(k));
                    y -= n * unit;
                }
            }
        }

        // Pickups: a diamond under the axis.
        for (const auto& pick : p.walk.pickups) {
            const Rgb c = pick.bonus >= 0 && pick.bonus < bonusCount ? bonusColors[pick.bonus] : unknownKind;
            const int x = xOf(pick.t), y = base + 9;
            // Two crossed rectangles, 3 by 7 and 7 by 3, make the diamond.
            canvas.fill(x - 1, y - 3, 3, 7, c);
            canvas.fill(x - 3, y - 1, 7, 3, c);
        }

        if (p.walk.size > 0) {
            const int x = xOf(p.end);
            canvas.fill(x, top + 36, 2, plotHeight + 14, p.boss ? bossMark : endMark);
            const std::string label = (p.boss ? "BOSS HALT " : "END ") + seconds(p.end);
            // Near the right edge the label moves left so that it ends at the plot's margin.
            canvas.text(std::min(x + 4, width - right - PlotCanvas::textWidth(label, 1)), top + 38, label,
                        p.boss ? bossMark : endMark, 1);
            if (p.boss) {
                canvas.text(xOf(p.end + epilogueDelay) + 2, top + 46,
                            "EPILOGUE IF THE BOSS FALLS AT THE HALT", dim, 1);
            }
        } else {
            canvas.text(left, top + 60, "NO ACTIONS: NOTHING IS PLAYED", endMark);
        }
        if (p.walk.walker.truncated) {
            canvas.text(left, top + 60, "STOPPED AFTER " + std::to_string(maxSteps) + " ACTIONS", endMark);
        }

        // Entries are appended; what the caller's vector already holds stays in front of them.
        if (summaries) {
            Summary sum;
            sum.releases = static_cast<int>(p.walk.released.size());
            sum.pickups = static_cast<int>(p.walk.pickups.size());
            sum.loopPasses = static_cast<int>(p.walk.passes.size());
            for (const auto& bin : p.bins) {
                int total = 0;
                for (int n : bin) {
                    total += n;
                }
                // Counted again for this level because `peak` above is the highest over all
                // levels.
                sum.peakPerSecond = std::max(sum.peakPerSecond, total);
            }
            sum.endSeconds = p.end;
            sum.truncated = p.walk.walker.truncated;
            summaries->push_back(sum);
        }
    }

    // Legend: kinds, then pickups and marks.
    int x = left;
    int y = height - legendHeight + 12;
    for (int k = 0; k < kindCount; ++k) {
        const std::string name = EnumNameBreakableType(static_cast<BreakableType>(k));
        // Wraps before a name that would cross the right margin; 14 covers the swatch and its gap.
        if (x + 14 + PlotCanvas::textWidth(name, 1) > width - right) {
            x = left;
            y += 14;
        }
        canvas.fill(x, y, 10, 8, kindColors[k]);
        // text returns the x after its last character, so the next entry follows at a fixed gap
        // whatever the name's length.
        x = canvas.text(x + 14, y + 1, name, ink, 1) + 12;
    }
    x = left;
    // Measured from the last kind row, so this row stays clear however often the kinds wrapped.
    y += 20;
    for (int b = 0; b < bonusCount; ++b) {
        canvas.fill(x + 2, y - 1, 3, 9, bonusColors[b]);
        canvas.fill(x, y + 2, 7, 3, bonusColors[b]);
        x = canvas.text(x + 12, y + 1, EnumNameBonusType(static_cast<BonusType>(b)), ink, 1) + 14;
    }
    canvas.fill(x, y, 14, 5, Rgb{110, 120, 200});
    x = canvas.text(x + 18, y, "LOOP PASS", ink, 1) + 14;
    canvas.fill(x, y - 2, 2, 10, endMark);
    x = canvas.text(x + 6, y, "LEVEL END", ink, 1) + 14;
    canvas.fill(x, y - 2, 2, 10, bossMark);
    canvas.text(x + 6, y, "BOSS HALT", ink, 1);
    return canvas;
}

bool LevelPlotter::writePng(const std::vector<Level>& levels, const std::string& path,
                            std::vector<Summary>* summaries, std::string& error) {
    // Without levels, plot would still return a picture with just the title and legend, so this is
    // refused before anything is written.
    if (levels.empty()) {
        error = "no levels to plot";
        return false;
    }
    // Stored mode leaves the pixel data uncompressed, so the file size follows the picture's
    // dimensions.
    return plot(levels, summaries).writePng(path, engine::PngEncoder::Deflate::Stored, error);
}
