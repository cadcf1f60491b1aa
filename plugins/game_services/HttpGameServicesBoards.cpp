/*
 * Fetches a leaderboard or the achievement list for the signed-in account, turns the JSON answer
 * into lines of text and hands them to the presenter under a title. The lines are built in the
 * response callback, which checks the whole answer and presents a single failure line when part of
 * it does not read. Display names come from the local services' texts, with the raw id as
 * fallback. Unlocking takes another path: it puts an entry in the outbox, and onUnlockAnswer deals
 * with the reply once that entry has been sent.
 */
#include "plugins/game_services/HttpGameServices.h"

#include "engine/base/ErrorLog.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/game_services/ServiceCodec.h"
#include "plugins/game_services/ServiceJson.h"

// The leaderboard and achievement overlays, from the service's lists.

namespace plugins {

namespace {

/// `pattern` with its first "%s" replaced by `value` (appended when it has none).
std::string withValue(const std::string& pattern, const std::string& value) {
    // With the pattern "Your rank: %s" and the value "#12  3400" this gives "Your rank: #12
    // 3400"; at + 2 skips the two characters of the mark. A translation without a mark, say
    // "Rank", still shows the value: "Rank #12  3400".
    const std::size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern + " " + value
                                   : pattern.substr(0, at) + value + pattern.substr(at + 2);
}

} // namespace

void HttpGameServices::showLeaderboard(const std::string& board) {
    ensureOpen();
    // The id becomes part of the request path, so one that isIdentifier rejects ends here, as does
    // a call while signed out. In both cases nothing is presented.
    if (!account || !ServiceCodec::isIdentifier(board, 64, false)) {
        return;
    }
    // Worked out before the request and captured by value, because the callback uses it after this
    // function's locals may be gone. nameOf may be unset or know no name; the board id is the
    // title then.
    const std::string title = [&] {
        const LocalGameServices::Texts& texts = GameServices::local().getTexts();
        const std::string named = texts.nameOf ? texts.nameOf(board) : std::string();
        return named.empty() ? board : named;
    }();
    request("GET", "/leaderboards/" + board + "?period=all&top=10", "", account->token,
            [this, title](const engine::HttpResponse& response) {
                rapidjson::Document doc;
                const rapidjson::Value* top = nullptr;
                std::vector<std::string> lines;
                bool ok = response.status == 200 && ServiceJson::parse(response.body, doc) &&
                          (top = ServiceJson::member(doc, "top")) && top->IsArray() && top->Size() <= 100;
                // ok is part of the loop condition, so the first entry that does not read ends the
                // loop and fails the whole answer; a partly read table is never shown.
                for (rapidjson::SizeType i = 0; ok && i < top->Size(); ++i) {
                    int64_t rank = 0, score = 0;
                    std::string name;
                    ok = ServiceJson::getInt((*top)[i], "rank", 1, INT64_MAX, rank) &&
                         ServiceJson::getInt((*top)[i], "score", 0, INT64_MAX, score) &&
                         ServiceJson::getString((*top)[i], "name", maxNameLength, name);
                    // Up to 100 entries are accepted and checked, but only the first ten become
                    // lines.
                    if (ok && lines.size() < 10) {
                        lines.push_back(std::to_string(rank) + ". " + ServiceCodec::displayable(name, 32) +
                                        "  " + std::to_string(score));
                    }
                }
                // A missing or null "me" is valid and merely leaves out the rank line. One that is
                // present must read in full, or the answer counts as failed.
                const rapidjson::Value* me = ok ? ServiceJson::member(doc, "me") : nullptr;
                int64_t rank = 0, score = 0;
                if (ok && me && !me->IsNull()) {
                    ok = ServiceJson::getInt(*me, "rank", 1, INT64_MAX, rank) &&
                         ServiceJson::getInt(*me, "score", 0, INT64_MAX, score);
                }
                if (!ok) {
                    engine::ErrorLog::reportOnce("game services: the leaderboard could not be read: " +
                                                 ServiceJson::describeFailure(response));
                    present(title, {text("services_unavailable", "The online service could not be reached")});
                    return;
                }
                if (lines.empty()) {
                    lines.push_back(text("no_score_yet", "No score yet"));
                }
                if (me && !me->IsNull()) {
                    lines.push_back(withValue(text("your_rank", "Your rank: %s"),
                                              "#" + std::to_string(rank) + "  " + std::to_string(score)));
                }
                present(title, lines);
            });
}

void HttpGameServices::showAchievements() {
    ensureOpen();
    if (!account) {
        return;
    }
    request("GET", "/achievements", "", account->token, [this](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        const rapidjson::Value* list = nullptr;
        std::vector<std::string> lines;
        bool ok = response.status == 200 && ServiceJson::parse(response.body, doc) &&
                  (list = ServiceJson::member(doc, "achievements")) && list->IsArray() &&
                  list->Size() <= 1000;
        const LocalGameServices::Texts& texts = GameServices::local().getTexts();
        for (rapidjson::SizeType i = 0; ok && i < list->Size(); ++i) {
            std::string id;
            bool unlocked = false;
            ok = ServiceJson::getString((*list)[i], "id", maxNameLength, id) &&
                 ServiceCodec::isIdentifier(id, maxNameLength, true) &&
                 ServiceJson::getBool((*list)[i], "unlocked", unlocked);
            // Locked entries must read correctly too, but only unlocked ones are listed.
            if (ok && unlocked) {
                const std::string named = texts.nameOf ? texts.nameOf(id) : std::string();
                lines.push_back(named.empty() ? id : named);
            }
        }
        const std::string title = texts.achievements;
        if (!ok) {
            engine::ErrorLog::reportOnce("game services: the achievements could not be read: " +
                                         ServiceJson::describeFailure(response));
            present(title, {text("services_unavailable", "The online service could not be reached")});
            return;
        }
        if (lines.empty()) {
            lines.push_back(texts.noAchievement);
        }
        present(title, lines);
    });
}

void HttpGameServices::present(const std::string& title, const std::vector<std::string>& lines) {
    if (presenter) {
        presenter(title, lines);
    }
}

void HttpGameServices::unlockAchievement(const std::string& achievement) {
    ensureOpen();
    if (!account || !ServiceCodec::isIdentifier(achievement, maxNameLength, true)) {
        return;
    }
    ServicesOutbox::Entry entry;
    // The id is built from the achievement, so a second unlock of it finds the waiting entry and
    // adds nothing. Once the entry is answered and removed, a new call queues it again.
    entry.id = "unlock:" + achievement;
    if (outbox.find(entry.id)) {
        return;
    }
    entry.kind = ServicesOutbox::Kind::Unlock;
    // The entry keeps its own token, so it is sent for the account signed in now even if that
    // changes before its turn.
    entry.token = account->token;
    entry.achievement = achievement;
    entry.nextAt = now();
    outbox.put(std::move(entry));
    later([] {});
}

} // namespace plugins
