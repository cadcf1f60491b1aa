/*
 * Saves, loads and reconciles saved games for the signed-in account, and remembers per name the
 * version the service last confirmed. saveGame puts the data in the outbox and sends it at once
 * unless a request for that name is already out. onSaveAnswer then records the new version, sends
 * a newer save that came in meanwhile, keeps the save for a retry, or parks it as a conflict. A
 * parked conflict stays in the outbox until resolveSavedGameConflict settles it, or a new save or
 * a load replaces it. savesWaited holds the names whose caller has not yet been told a result.
 */
#include "plugins/game_services/HttpGameServices.h"

#include "engine/base/ErrorLog.h"
#include "plugins/game_services/GameServicesListener.h"
#include "plugins/game_services/ServiceCodec.h"
#include "plugins/game_services/ServiceJson.h"

// Saved games: versioned on the service, a conflict with another device's copy put to the player.

namespace plugins {

// An empty string means that the operation may go ahead. It also means that account is set, which
// saveGame and loadGame rely on when they read the token without a further check.
std::string HttpGameServices::refusalOf(const std::string& name) const {
    if (!ServiceCodec::isIdentifier(name, 32, false)) {
        return "invalid saved game name";
    }
    return account ? std::string() : std::string("not signed in");
}

void HttpGameServices::saveGame(const std::string& name, const uint8_t* bytes, size_t size) {
    ensureOpen();
    std::string refused = refusalOf(name);
    if (refused.empty() && (size > maxSavedGameSize || (size > 0 && !bytes))) {
        refused = "the saved game is too large";
    }
    if (!refused.empty()) {
        later([this, refused] { notify([&](GameServicesListener& l) { l.onGameSaved(false, refused); }); });
        return;
    }
    ServicesOutbox::Entry entry;
    // One entry per name: a newer save takes the place of the older one instead of queuing behind
    // it.
    entry.id = "save:" + name;
    entry.kind = ServicesOutbox::Kind::Save;
    entry.token = account->token;
    entry.name = name;
    entry.data = ServiceCodec::encodeBase64(bytes, size);
    const auto version = account->saveVersions.find(name);
    entry.ifMatch = version == account->saveVersions.end() ? 0 : version->second;
    entry.nextAt = now();
    // The newest progress replaces a save still waiting, and a conflict still unanswered: the
    // service is asked again and the player again if it still differs.
    outbox.put(entry);
    savesWaited.insert(name);
    // With a request for this name already out, the new data only waits in the outbox.
    // onSaveAnswer sees that it differs from what was sent and sends it next, so two writes of one
    // name do not race.
    if (!sending.count(entry.id)) {
        send(entry);
    }
}

// Tells the listeners only if a caller still waits. After a first failure has been reported, later
// background tries of the same save end silently.
void HttpGameServices::finishSave(const std::string& name, bool success, const std::string& error) {
    if (savesWaited.erase(name)) {
        notify([&](GameServicesListener& l) { l.onGameSaved(success, error); });
    }
}

void HttpGameServices::onSaveAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    const ServicesOutbox::Entry entry = sent;
    const ServicesOutbox::Entry newest = *outbox.find(id);
    // A newer save replaced this one while it was out: that one goes next, over what this wrote.
    const bool superseded = newest.data != sent.data || newest.token != sent.token;
    rapidjson::Document doc;
    int64_t version = 0;
    std::string answeredName;
    if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
        ServiceJson::getString(doc, "name", 32, answeredName) && answeredName == entry.name &&
        ServiceJson::getInt(doc, "version", 1, INT64_MAX, version)) {
        if (account && account->token == entry.token) {
            account->saveVersions[entry.name] = version;
            saveAccount();
        }
        // If version 4 was replaced and this write made 5, the newer data goes out over 5. With
        // its old ifMatch of 4 it would conflict with this device's own write.
        if (superseded) {
            ServicesOutbox::Entry next = newest;
            next.ifMatch = version;
            next.nextAt = now();
            outbox.put(next);
            send(next);
            return;
        }
        outbox.remove(id);
        finishSave(entry.name, true, "");
        return;
    }
    // The failure concerns data that is no longer wanted, so it is not reported; the newest save
    // is sent and gets its own answer.
    if (superseded) {
        send(newest);
        return;
    }
    if (response.status == 409 && ServiceJson::parse(response.body, doc) &&
        ServiceJson::errorCode(response) == "version_conflict") {
        const rapidjson::Value* current = ServiceJson::member(doc, "current");
        std::vector<uint8_t> cloud;
        if (current && ServiceJson::getSave(*current, entry.name, maxSavedGameSize, version, cloud)) {
            const auto mine = ServiceCodec::decodeBase64(entry.data, maxSavedGameSize);
            if (mine && *mine == cloud) {
                // The cloud already holds these very bytes (an earlier try got through unheard).
                if (account && account->token == entry.token) {
                    account->saveVersions[entry.name] = version;
                    saveAccount();
                }
                outbox.remove(id);
                finishSave(entry.name, true, "");
                return;
            }
            // Both copies are kept in the entry: data holds this device's, cloudData and
            // cloudVersion the service's. The choice can then be carried out without asking the
            // service again.
            ServicesOutbox::Entry parked = entry;
            parked.conflict = true;
            parked.cloudVersion = version;
            parked.cloudData = ServiceCodec::encodeBase64(cloud);
            outbox.put(parked);
            // Erasing the name ends the wait, so the conflict is put to the player once for this
            // save and finishSave stays silent until a new save or a choice adds the name again.
            if (savesWaited.erase(entry.name)) {
                SavedGame device{entry.name, mine ? *mine : std::vector<uint8_t>()};
                SavedGame inCloud{entry.name, std::move(cloud)};
                notify([&](GameServicesListener& l) { l.onSavedGameConflict(device, inCloud); });
            }
            return;
        }
    }
    if (ServiceJson::isTransient(response) || (response.status >= 200 && response.status < 300)) {
        // No answer, a failing service or an answer that makes no sense: the save is kept and
        // sent again; the player hears that this try failed.
        retry(id, response);
        finishSave(entry.name, false,
                   ServiceJson::describeFailure(response) + "; the save is kept and sent later");
        return;
    }
    engine::ErrorLog::reportOnce("game services: the saved game " + entry.name +
                                 " was refused: " + ServiceJson::describeFailure(response));
    outbox.remove(id);
    finishSave(entry.name, false, ServiceJson::describeFailure(response));
}

// Carries out the player's choice for a parked conflict. Keeping this device's copy sends it again
// and ends in onGameSaved; taking the cloud's copy uses the stored bytes and ends in onGameLoaded.
// The entry must still be in conflict and belong to the account signed in now, otherwise the call
// that fits the choice reports an error.
void HttpGameServices::resolveSavedGameConflict(const std::string& name, bool keepThisDevice) {
    ensureOpen();
    const ServicesOutbox::Entry* found = outbox.find("save:" + name);
    if (!found || !found->conflict || !account || found->token != account->token) {
        later([this, keepThisDevice] {
            if (keepThisDevice) {
                notify(
                    [](GameServicesListener& l) { l.onGameSaved(false, "no conflict waits for a choice"); });
            } else {
                notify([](GameServicesListener& l) {
                    l.onGameLoaded(nullptr, "no conflict waits for a choice");
                });
            }
        });
        return;
    }
    ServicesOutbox::Entry entry = *found;
    if (keepThisDevice) {
        // Written over the version the player saw; the service keeps that one as an older version.
        entry.ifMatch = entry.cloudVersion;
        entry.conflict = false;
        entry.cloudVersion = 0;
        entry.cloudData.clear();
        entry.attempts = 0;
        entry.nextAt = now();
        outbox.put(entry);
        savesWaited.insert(name);
        send(entry);
        return;
    }
    auto cloud = ServiceCodec::decodeBase64(entry.cloudData, maxSavedGameSize);
    // The next save from this device is then written over the version just taken; with the old
    // number it would run into the same conflict.
    account->saveVersions[name] = entry.cloudVersion;
    saveAccount();
    outbox.remove(entry.id);
    later([this, name, bytes = cloud.value_or(std::vector<uint8_t>())] {
        SavedGame game{name, bytes};
        notify([&](GameServicesListener& l) { l.onGameLoaded(&game, ""); });
    });
}

void HttpGameServices::loadGame(const std::string& name) {
    ensureOpen();
    if (const std::string refused = refusalOf(name); !refused.empty()) {
        later(
            [this, refused] { notify([&](GameServicesListener& l) { l.onGameLoaded(nullptr, refused); }); });
        return;
    }
    const std::string token = account->token;
    request("GET", "/saves/" + name, "", token, [this, name, token](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        SavedGame game;
        game.name = name;
        int64_t version = 0;
        if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
            ServiceJson::getSave(doc, name, maxSavedGameSize, version, game.bytes)) {
            // A sign-out or a change of account while the request was out must not store this
            // version under another account. The game itself is still handed to the listeners.
            if (account && account->token == token) {
                account->saveVersions[name] = version;
                saveAccount();
                // The player takes the cloud's copy: a save of the progress it replaces waits no more.
                const ServicesOutbox::Entry* waiting = outbox.find("save:" + name);
                // A save already on its way is left alone: send's callback drops answers for
                // removed entries, and the version that save writes would go unrecorded.
                if (waiting && !sending.count(waiting->id)) {
                    outbox.remove(waiting->id);
                }
            }
            notify([&](GameServicesListener& l) { l.onGameLoaded(&game, ""); });
            return;
        }
        // No save under this name is not an error: listeners get no game and an empty error text,
        // while a failure carries a message. Forgetting the version makes the next save go out as
        // a first one, with If-None-Match.
        if (response.status == 404 && ServiceJson::errorCode(response) == "not_found") {
            if (account && account->token == token) {
                account->saveVersions.erase(name);
                saveAccount();
            }
            notify([](GameServicesListener& l) { l.onGameLoaded(nullptr, ""); });
            return;
        }
        const std::string error = ServiceJson::describeFailure(response);
        notify([&](GameServicesListener& l) { l.onGameLoaded(nullptr, error); });
    });
}

} // namespace plugins
