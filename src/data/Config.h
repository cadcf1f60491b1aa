#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelnarok::fbs {
struct Emag;
}

/// The player's progress (stars, level locks, best scores) as one flatbuffers `Emag` image kept
/// in memory and mirrored to "localisation.xls" in the writable folder.
///
/// Readers and writers work in place on the image; nothing reaches the file before saveFbs().
/// Every stored number carries a fixed offset (entryOffset plus the entry's index for locks and
/// scores, starsOffset for the balance). An image is accepted only when it verifies as `Emag`,
/// holds stars, stars_change and the three vectors, each with at least entryCount entries, in at
/// most maxFileSize bytes.
class Config {
public:
    static Config* getInstance();

    static constexpr const char* fileName = "localisation.xls";
    static constexpr const char* corruptSuffix = ".corrupt";
    static constexpr const char* backupSuffix = ".bak";
    /// The progress a sign-out reset, kept beside the file (".2", ".3"... after the first).
    static constexpr const char* signedOutSuffix = ".signed-out";
    /// Setting: the progress was reset by a sign-out and this device has not loaded the cloud
    /// copy since, so an automatic cloud save must not replace that copy.
    static constexpr const char* cloudUnloadedSetting = "cloud_save_unloaded";
    static constexpr int entryCount = 8;
    static constexpr uint8_t entryOffset = 37;
    static constexpr int16_t starsOffset = 1187;
    /// A progress image is about 100 bytes; a file past this is refused unread as a damaged one.
    static constexpr size_t maxFileSize = 64 * 1024;

    /// Loads and checks the progress file. A bad one (it fails verification or is larger than
    /// maxFileSize) is first kept aside as "localisation.xls.corrupt" (".corrupt.2"... when that
    /// name is taken); a missing or bad one is then replaced by the backup "localisation.xls.bak"
    /// when that verifies, else by the default progress. A file, or a needed backup, that exists
    /// but cannot be read is no evidence of damage: it is left in place, the game plays on the
    /// backup or the defaults in memory, and nothing is written for the rest of the session
    /// (canSave() turns false). Each case prints one line on stderr. Always true.
    ///
    /// With FreshFile::Later, a missing file with no usable backup (a fresh install) gives the
    /// default progress in memory only; its file waits for writeFreshFile() or the first save. A
    /// fresh install has nothing to lose meanwhile, and a start that ends first just starts fresh
    /// again.
    enum class FreshFile { WriteNow, Later };
    bool loadFbs(FreshFile fresh = FreshFile::WriteNow);
    /// Writes the progress a loadFbs(FreshFile::Later) left unwritten, as a save would (atomically,
    /// a failure reported on stderr). True when it was written or nothing was waiting.
    bool writeFreshFile();
    /// A fresh progress is waiting for its first write.
    bool isFreshFileUnwritten() const { return freshFileUnwritten; }
    /// False once loadFbs met a progress it could not read: every save then writes nothing.
    bool canSave() const { return !readFailed; }
    /// Builds the default progress into memory and writes it; false when the write failed.
    bool createDefaultFbs();
    /// The reset of a sign-out. The progress is first kept as "localisation.xls.signed-out", or
    /// ".signed-out.2", ".3"... when an earlier sign-out's copy holds that name (written atomically
    /// and read back verified; an earlier copy is never replaced, and a default progress writes
    /// none), then reset with createDefaultFbs, and the cloud copy is marked as not loaded since.
    /// A progress that a kept copy already holds byte for byte is not written again. With all
    /// FileUtils::maxAsideNames names taken, the oldest copy that has an identical twin makes
    /// room; the only copy of a progress is never removed. When the copy still cannot be kept
    /// (no room, a full disk) nothing is reset, one line on stderr says so, and the result is
    /// false. After a progress that could not be read (canSave() false) the reset is made in
    /// memory only.
    bool resetForSignOut();
    bool isCloudSaveUnloaded() const;
    /// Sets and flushes cloudUnloadedSetting.
    void setCloudSaveUnloaded(bool unloaded);
    /// Writes the image to the file atomically and marks it unsaved to the cloud, whether or not
    /// the write succeeded; false when nothing was written (failed write, or no image yet).
    /// A file that verifies is first copied to the backup, so one good earlier copy survives.
    bool saveFbs();

    int16_t getSrats() const;
    /// Adds `amount` to the balance (modulo 2^16) and records it in stars_change; false for 0.
    bool updateX(int16_t amount);

    /// Levels outside the stored vector read as locked with a best score of 0; writes to them
    /// change nothing and return false.
    bool getLe(int level) const;
    bool updateLe(int level, int flag);
    int getBs(int level) const;
    bool updateBs(int level, int score);
    /// Sum of the best scores of levels 0 to 4.
    int getTotalScore() const;

    /// Read-only view of the image's root table; nullptr before anything was loaded.
    const zelnarok::fbs::Emag* getEmag() const;
    const uint8_t* getConfBytes() const { return data.data(); }
    size_t getConfSize() const { return data.size(); }
    /// Replaces the image with a copy of the bytes when they form an acceptable progress image
    /// (a cloud load); otherwise keeps the current image and returns false. Saves nothing.
    bool setConfData(const uint8_t* bytes, int length);

    /// Whether the game service has a signed-in player. The services layer installs the query;
    /// until then nobody is signed in.
    bool isSignedIn() const;
    void setSignedInQuery(std::function<bool()> query);

    /// The stored ad-consent choice: setting "consent_choice", 0 when never written.
    int getConsentChoice() const;

    const std::string& getFilePath() const { return filePath; }

    /// True when the bytes form an acceptable progress image (see the class comment).
    static bool isValidProgress(const uint8_t* bytes, size_t size);

    /// Back to the state of a fresh process, for a data folder that changed: path from the current
    /// writable folder, no image, flags cleared, no signed-in query.
    void reopen();

    /// Index of the level being played (set by level selection).
    int currentLevel = 0;
    /// The progress changed since it was last handed to or taken from the cloud.
    bool unsavedToCloud = false;

private:
    Config();
    bool buildDefault();
    static std::vector<uint8_t> defaultImage();
    std::string keepAside(const std::vector<uint8_t>& bytes);
    /// Where the progress is kept before a sign-out's reset (see resetForSignOut); "" and the
    /// reason in `why` when it cannot be.
    std::string keepForSignOut(std::string& why);
    enum class Backup { Restored, Unusable, Unreadable };
    Backup restoreBackup();
    bool writeFile();

    std::string filePath;
    std::vector<uint8_t> data;
    std::function<bool()> signedInQuery;
    bool readFailed = false;
    bool freshFileUnwritten = false;
};
