#include "src/data/Config.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "schema/progress_generated.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using zelnarok::fbs::Emag;

namespace {

// Verifier limits shared by every loader of the game's buffers.
constexpr uint32_t maxDepth = 64;
constexpr uint32_t maxTables = 1000000;

using ByteVector = flatbuffers::Vector<uint8_t>;
using IntVector = flatbuffers::Vector<int32_t>;

const flatbuffers::Table* rootTable(const std::vector<uint8_t>& data) {
    return data.empty() ? nullptr : flatbuffers::GetRoot<flatbuffers::Table>(data.data());
}

flatbuffers::Table* mutableRootTable(std::vector<uint8_t>& data) {
    return data.empty() ? nullptr : flatbuffers::GetMutableRoot<flatbuffers::Table>(data.data());
}

template <typename V> V* mutableVector(std::vector<uint8_t>& data, flatbuffers::voffset_t field) {
    auto* t = mutableRootTable(data);
    return t ? t->GetPointer<V*>(field) : nullptr;
}

template <typename V> const V* vector(const std::vector<uint8_t>& data, flatbuffers::voffset_t field) {
    auto* t = rootTable(data);
    return t ? t->GetPointer<const V*>(field) : nullptr;
}

// A byte range of the image: [begin, end).
struct Span {
    size_t begin;
    size_t end;
    bool overlaps(const Span& o) const { return begin < o.end && o.begin < end; }
};

// The writers change numbers in place, so every number they write must have bytes of its own: a
// crafted image whose stars or vector entries share bytes with an offset, a vector length or the
// vtable would be broken by the first change, and the next save would write a file that no
// longer loads. Verification alone allows such sharing; flatbuffers builders never produce it.
bool writableFieldsStandAlone(const uint8_t* bytes) {
    using flatbuffers::ReadScalar;
    std::vector<Span> structure;
    std::vector<Span> writable;
    const size_t table = ReadScalar<flatbuffers::uoffset_t>(bytes);
    structure.push_back({0, sizeof(flatbuffers::uoffset_t)});
    structure.push_back({table, table + sizeof(flatbuffers::soffset_t)});
    const size_t vtable =
        static_cast<size_t>(static_cast<int64_t>(table) - ReadScalar<flatbuffers::soffset_t>(bytes + table));
    structure.push_back({vtable, vtable + ReadScalar<flatbuffers::voffset_t>(bytes + vtable)});

    auto* root = flatbuffers::GetRoot<flatbuffers::Table>(bytes);
    for (auto field : {Emag::VT_STARS, Emag::VT_STARS_CHANGE}) {
        const size_t at = table + root->GetOptionalFieldOffset(field);
        writable.push_back({at, at + sizeof(int16_t)});
    }
    const std::pair<flatbuffers::voffset_t, size_t> vectors[] = {
        {Emag::VT_SHIP_LOCKS, 1},     {Emag::VT_LEVEL_LOCKS, 1},     {Emag::VT_BEST_SCORES, 4},
        {Emag::VT_RESERVED_BYTES, 0}, {Emag::VT_RESERVED_INTS_A, 0}, {Emag::VT_RESERVED_INTS_B, 0}};
    for (const auto& [field, writtenElementSize] : vectors) {
        const flatbuffers::voffset_t offset = root->GetOptionalFieldOffset(field);
        if (offset == 0) {
            continue;
        }
        const size_t at = table + offset;
        const size_t vector = at + ReadScalar<flatbuffers::uoffset_t>(bytes + at);
        structure.push_back({at, at + sizeof(flatbuffers::uoffset_t)});
        structure.push_back({vector, vector + sizeof(flatbuffers::uoffset_t)});
        if (writtenElementSize > 0) {
            const size_t length = ReadScalar<flatbuffers::uoffset_t>(bytes + vector);
            const size_t data = vector + sizeof(flatbuffers::uoffset_t);
            writable.push_back({data, data + length * writtenElementSize});
        }
    }
    for (size_t i = 0; i < writable.size(); ++i) {
        for (const Span& s : structure) {
            if (writable[i].overlaps(s)) {
                return false;
            }
        }
        for (size_t j = i + 1; j < writable.size(); ++j) {
            if (writable[i].overlaps(writable[j])) {
                return false;
            }
        }
    }
    return true;
}

template <typename V> bool inRange(const V* v, int index) {
    return v && index >= 0 && static_cast<uint32_t>(index) < v->size();
}

uint8_t encodeLock(int flag, int index) {
    return static_cast<uint8_t>(static_cast<unsigned>(flag) + static_cast<unsigned>(index) +
                                Config::entryOffset);
}

int32_t encodeScore(int score, int index) {
    return static_cast<int32_t>(static_cast<uint32_t>(score) + static_cast<uint32_t>(index) +
                                Config::entryOffset);
}

int16_t encodeStars(int balance) {
    return static_cast<int16_t>(static_cast<uint16_t>(balance + Config::starsOffset));
}

} // namespace

Config* Config::getInstance() {
    static Config* instance = new Config();
    return instance;
}

Config::Config() : filePath(engine::FileUtils::getInstance()->getWritablePath() + fileName) {}

void Config::reopen() {
    filePath = engine::FileUtils::getInstance()->getWritablePath() + fileName;
    data.clear();
    signedInQuery = nullptr;
    readFailed = false;
    freshFileUnwritten = false;
    currentLevel = 0;
    unsavedToCloud = false;
}

bool Config::isValidProgress(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 4 || size > maxFileSize) {
        return false;
    }
    flatbuffers::Verifier verifier(bytes, size, maxDepth, maxTables);
    if (!zelnarok::fbs::VerifyEmagBuffer(verifier)) {
        return false;
    }
    // Changes are written in place, so a field the file lacks could never be changed: such a
    // file is as unusable as one that does not verify.
    auto* table = flatbuffers::GetRoot<flatbuffers::Table>(bytes);
    for (auto field : {Emag::VT_STARS, Emag::VT_STARS_CHANGE, Emag::VT_SHIP_LOCKS, Emag::VT_LEVEL_LOCKS,
                       Emag::VT_BEST_SCORES}) {
        if (table->GetOptionalFieldOffset(field) == 0) {
            return false;
        }
    }
    auto* emag = flatbuffers::GetRoot<Emag>(bytes);
    return emag->ship_locks()->size() >= entryCount && emag->level_locks()->size() >= entryCount &&
           emag->best_scores()->size() >= entryCount && writableFieldsStandAlone(bytes);
}

std::string Config::keepAside(const std::vector<uint8_t>& bytes) {
    std::string aside = engine::FileUtils::keepAside(filePath, corruptSuffix);
    if (!aside.empty()) {
        return aside;
    }
    // The file could not be moved (a read-only folder, say): a copy under a fresh name will do.
    aside = bytes.empty() ? "" : engine::FileUtils::freeAsideName(filePath, corruptSuffix);
    if (aside.empty()) {
        return "";
    }
    return engine::FileUtils::getInstance()->writeFileAtomically(aside, bytes.data(), bytes.size()) ? aside : "";
}

bool Config::loadFbs(FreshFile fresh) {
    freshFileUnwritten = false;
    auto* files = engine::FileUtils::getInstance();
    auto report = [this](const std::string& what) {
        engine::ErrorLog::reportOnce("progress file \"" + filePath + "\" " + what);
    };
    std::vector<uint8_t> bytes;
    const auto status = files->readFile(filePath, maxFileSize, bytes);
    using Status = engine::FileUtils::ReadStatus;
    if (status == Status::Read && isValidProgress(bytes.data(), bytes.size())) {
        data = std::move(bytes);
        return true;
    }
    data.clear();
    if (status == Status::Unreadable) {
        // The latest progress may well be in there: keep it untouched, play on what else there is.
        readFailed = true;
        const bool backup = restoreBackup() == Backup::Restored;
        if (!backup) {
            buildDefault();
        }
        report(std::string("cannot be read: playing on ") + (backup ? "the backup" : "the default progress") +
               "; progress cannot be saved this session");
        return true;
    }
    if (status != Status::Missing) {
        const std::string why = status == Status::TooLarge
                                    ? "is larger than " + std::to_string(maxFileSize) + " bytes"
                                    : "is damaged";
        const std::string aside = keepAside(bytes);
        if (aside.empty()) {
            // The bad file could not be kept elsewhere: play on the backup or the defaults in
            // memory, and leave the file in place.
            const bool backup = restoreBackup() == Backup::Restored;
            if (!backup) {
                buildDefault();
            }
            report(why + " and could not be kept aside: playing on " +
                   (backup ? "the backup" : "the default progress"));
            return true;
        }
        report(why + ": kept as \"" + aside + "\"");
    }
    switch (restoreBackup()) {
    case Backup::Restored:
        if (status != Status::Missing) {
            report("restored from its backup");
        }
        files->writeFileAtomically(filePath, data.data(), data.size());
        return true;
    case Backup::Unreadable:
        readFailed = true;
        buildDefault();
        report("has a backup that cannot be read: playing on the default progress; progress cannot be "
               "saved this session");
        return true;
    case Backup::Unusable:
        break;
    }
    if (status == Status::Missing && fresh == FreshFile::Later) {
        buildDefault();
        freshFileUnwritten = true;
        return true;
    }
    createDefaultFbs();
    return true;
}

bool Config::writeFreshFile() {
    return !freshFileUnwritten || writeFile();
}

Config::Backup Config::restoreBackup() {
    auto* files = engine::FileUtils::getInstance();
    const std::string backup = filePath + backupSuffix;
    std::vector<uint8_t> bytes;
    switch (files->readFile(backup, maxFileSize, bytes)) {
    case engine::FileUtils::ReadStatus::Read:
        break;
    case engine::FileUtils::ReadStatus::Unreadable:
        return Backup::Unreadable;
    default:
        return Backup::Unusable;
    }
    if (!isValidProgress(bytes.data(), bytes.size())) {
        return Backup::Unusable;
    }
    data = std::move(bytes);
    return Backup::Restored;
}

bool Config::writeFile() {
    // The backup is copied from the file about to be replaced, and only when it verifies, so it
    // always holds the last good progress; a failed copy leaves the older backup in place.
    auto* files = engine::FileUtils::getInstance();
    if (readFailed) {
        return false;
    }
    std::vector<uint8_t> current;
    if (files->readFile(filePath, maxFileSize, current) == engine::FileUtils::ReadStatus::Read &&
        isValidProgress(current.data(), current.size())) {
        files->writeFileAtomically(filePath + backupSuffix, current.data(), current.size());
    }
    if (!files->writeFileAtomically(filePath, data.data(), data.size())) {
        return false;
    }
    freshFileUnwritten = false;
    return true;
}

bool Config::buildDefault() {
    data = defaultImage();
    return true;
}

std::vector<uint8_t> Config::defaultImage() {
    flatbuffers::FlatBufferBuilder builder(1024);
    // Later changes are written in place, so every field must exist even when it equals its
    // schema default.
    builder.ForceDefaults(true);
    uint8_t locks[entryCount];
    int32_t scores[entryCount];
    for (int i = 0; i < entryCount; ++i) {
        locks[i] = encodeLock(i == 0 ? 0 : 1, i);
        scores[i] = encodeScore(0, i);
    }
    auto shipLocks = builder.CreateVector(locks, entryCount);
    auto levelLocks = builder.CreateVector(locks, entryCount);
    auto bestScores = builder.CreateVector(scores, entryCount);
    zelnarok::fbs::EmagBuilder emag(builder);
    emag.add_stars(encodeStars(0));
    emag.add_stars_change(0);
    emag.add_ship_locks(shipLocks);
    emag.add_level_locks(levelLocks);
    emag.add_best_scores(bestScores);
    builder.Finish(emag.Finish());
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

bool Config::createDefaultFbs() {
    buildDefault();
    return writeFile();
}

std::string Config::keepForSignOut(std::string& why) {
    // An earlier sign-out's copy may be all that is left of its progress: none is ever replaced,
    // and this one takes a name of its own (".signed-out.2"...) unless a copy already holds it.
    auto* files = engine::FileUtils::getInstance();
    struct Copy {
        std::string path;
        std::vector<uint8_t> bytes;
        struct timespec modified;
    };
    std::vector<Copy> copies;
    std::string free;
    for (int n = 1; n <= engine::FileUtils::maxAsideNames; ++n) {
        Copy copy{engine::FileUtils::asideName(filePath, signedOutSuffix, n), {}, {}};
        struct stat st {};
        if (::lstat(copy.path.c_str(), &st) != 0) {
            if (errno == ENOENT && free.empty()) {
                free = copy.path;
            }
            continue;
        }
        // What cannot be read is never taken for a twin of anything, so never removed.
        if (!S_ISREG(st.st_mode) ||
            files->readFile(copy.path, maxFileSize, copy.bytes) != engine::FileUtils::ReadStatus::Read) {
            continue;
        }
        if (copy.bytes == data) {
            return copy.path;
        }
        copy.modified = st.st_mtim;
        copies.push_back(std::move(copy));
    }
    if (free.empty()) {
        // Every name is taken: the oldest copy that has an identical twin gives way to this one.
        // A copy without a twin is the only one of its progress and stays.
        const Copy* oldest = nullptr;
        auto older = [](const Copy& a, const Copy& b) {
            return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                          : a.modified.tv_nsec < b.modified.tv_nsec;
        };
        for (const Copy& copy : copies) {
            const bool twinned = std::any_of(copies.begin(), copies.end(), [&copy](const Copy& other) {
                return &other != &copy && other.bytes == copy.bytes;
            });
            if (twinned && (!oldest || older(copy, *oldest))) {
                oldest = &copy;
            }
        }
        if (!oldest || ::unlink(oldest->path.c_str()) != 0) {
            why = "all " + std::to_string(engine::FileUtils::maxAsideNames) +
                  " names of its copies hold progress of their own";
            return "";
        }
        free = oldest->path;
    }
    // The copy must read back before the only other copy on this device is reset.
    std::vector<uint8_t> readBack;
    if (!files->writeFileAtomically(free, data.data(), data.size()) ||
        files->readFile(free, maxFileSize, readBack) != engine::FileUtils::ReadStatus::Read ||
        readBack != data) {
        why = "the copy \"" + free + "\" could not be written";
        return "";
    }
    return free;
}

bool Config::resetForSignOut() {
    // A progress that could not be read stays as it is on disk: the reset happens in memory only.
    if (readFailed) {
        buildDefault();
        setCloudSaveUnloaded(true);
        return true;
    }
    if (isValidProgress(data.data(), data.size()) && data != defaultImage()) {
        std::string why;
        if (keepForSignOut(why).empty()) {
            engine::ErrorLog::reportOnce("progress file \"" + filePath +
                                         "\" was not reset at the sign-out: " + why +
                                         "; the progress stays as it was, still the previous player's");
            return false;
        }
    }
    createDefaultFbs();
    setCloudSaveUnloaded(true);
    return true;
}

bool Config::isCloudSaveUnloaded() const {
    return engine::Settings::getInstance()->getBoolForKey(cloudUnloadedSetting, false);
}

void Config::setCloudSaveUnloaded(bool unloaded) {
    engine::Settings* settings = engine::Settings::getInstance();
    if (settings->getBoolForKey(cloudUnloadedSetting, false) != unloaded) {
        settings->setBoolForKey(cloudUnloadedSetting, unloaded);
        settings->flush();
    }
}

bool Config::saveFbs() {
    // An empty image would replace a good file with an unreadable one.
    bool written = !data.empty() && writeFile();
    unsavedToCloud = true;
    return written;
}

const Emag* Config::getEmag() const {
    return data.empty() ? nullptr : flatbuffers::GetRoot<Emag>(data.data());
}

int16_t Config::getSrats() const {
    auto* emag = getEmag();
    if (!emag) {
        return 0;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(emag->stars() - starsOffset));
}

bool Config::updateX(int16_t amount) {
    auto* table = mutableRootTable(data);
    if (amount == 0 || !table) {
        return false;
    }
    int balance = getSrats();
    table->SetField<int16_t>(Emag::VT_STARS, encodeStars(balance + amount), -1);
    table->SetField<int16_t>(Emag::VT_STARS_CHANGE, amount, -1);
    return true;
}

bool Config::getLe(int level) const {
    auto* locks = vector<ByteVector>(data, Emag::VT_LEVEL_LOCKS);
    if (!inRange(locks, level)) {
        return true;
    }
    return static_cast<uint8_t>(locks->Get(level) - encodeLock(0, level)) != 0;
}

bool Config::updateLe(int level, int flag) {
    auto* locks = mutableVector<ByteVector>(data, Emag::VT_LEVEL_LOCKS);
    if (!inRange(locks, level)) {
        return false;
    }
    locks->Mutate(level, encodeLock(flag, level));
    return true;
}

int Config::getBs(int level) const {
    auto* scores = vector<IntVector>(data, Emag::VT_BEST_SCORES);
    if (!inRange(scores, level)) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(scores->Get(level)) -
                                static_cast<uint32_t>(encodeScore(0, level)));
}

bool Config::updateBs(int level, int score) {
    auto* scores = mutableVector<IntVector>(data, Emag::VT_BEST_SCORES);
    if (!inRange(scores, level)) {
        return false;
    }
    scores->Mutate(level, encodeScore(score, level));
    return true;
}

int Config::getTotalScore() const {
    uint32_t total = 0;
    for (int level = 0; level < 5; ++level) {
        total += static_cast<uint32_t>(getBs(level));
    }
    return static_cast<int>(total);
}

bool Config::setConfData(const uint8_t* bytes, int length) {
    if (!bytes || length < 0 || !isValidProgress(bytes, static_cast<size_t>(length))) {
        return false;
    }
    data.assign(bytes, bytes + length);
    return true;
}

bool Config::isSignedIn() const {
    return signedInQuery ? signedInQuery() : false;
}

void Config::setSignedInQuery(std::function<bool()> query) {
    signedInQuery = std::move(query);
}

int Config::getConsentChoice() const {
    return engine::Settings::getInstance()->getIntegerForKey("consent_choice", 0);
}
