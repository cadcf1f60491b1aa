// Runs before the game's code, in the module's scope: the canvas, the data folder on IndexedDB
// (loaded before main starts, saved after writes and when the page is hidden or left), and the
// page's hooks into the running game (Module.pyrelith, see README.md).
if (!Module["canvas"] && typeof document != "undefined") {
    Module["canvas"] = document.getElementById("canvas");
}

// Tells the page whether the data folder works (Module.pyrelithStorage(ok)): false once when
// IndexedDB refuses the load or a save (a private window, full storage), so the player knows the
// progress will not outlive the page.
function pyrelithStorage(ok) {
    if (typeof Module["pyrelithStorage"] == "function") {
        try { Module["pyrelithStorage"](ok); } catch (e) { console.warn("Pyrelith: " + e); }
    }
}

// The sounds come in a package of their own (pyrelith-sounds.js fetches pyrelith-sounds.data; the
// page adds that script when it likes, after the first frame). Until the package is in, the audio
// engine keeps what it is asked to load and play (Module.pyrelithSounds.pending); a package that
// cannot be downloaded ends the wait, and the sounds are reported missing.
Module["pyrelithSounds"] = {pending: true, failed: false};
if (typeof window != "undefined") {
    window.addEventListener("error", function(e) {
        if (e && e.message && /pyrelith-sounds\.data/.test(e.message) && Module["pyrelithSounds"].pending) {
            Module["pyrelithSounds"].pending = false;
            Module["pyrelithSounds"].failed = true;
            console.warn("Pyrelith: the sounds could not be downloaded: the game plays silent");
            e.preventDefault();
        }
    });
}

Module["preRun"] = [].concat(Module["preRun"] || []);
Module["preRun"].push(function() {
    // the package's last step is the removal of its own run dependency
    var remove = Module["removeRunDependency"];
    Module["removeRunDependency"] = function(id) {
        remove(id);
        if (/^datafile_.*pyrelith-sounds\.data$/.test(String(id))) Module["pyrelithSounds"].pending = false;
    };
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    Module["pyrelithSaves"].mounted = true;
    addRunDependency("pyrelith-data");
    FS.syncfs(true, function(error) {
        // Without IndexedDB (a private window may refuse it) the game plays with a folder in memory.
        if (error) console.warn("Pyrelith: saved data could not be loaded: " + error);
        pyrelithStorage(!error);
        removeRunDependency("pyrelith-data");
    });
});

// Saves of /data to IndexedDB: one at a time, a request during a save runs right after it, and a
// burst of writes waits for its last one.
Module["pyrelithSaves"] = {
    // set once /data is mounted: before that (a start that failed), there is nothing to save
    mounted: false,
    warned: false,
    running: false,
    again: false,
    started: 0,
    finished: 0,
    timer: 0,
    waiters: [],
    now: function() {
        var saves = this;
        if (saves.timer) {
            clearTimeout(saves.timer);
            saves.timer = 0;
        }
        if (!saves.mounted || typeof FS == "undefined" || !FS || !FS.syncfs) {
            saves.resolveUpTo(Infinity);
            return;
        }
        if (saves.running) {
            saves.again = true;
            return;
        }
        saves.running = true;
        var id = ++saves.started;
        FS.syncfs(false, function(error) {
            if (error) {
                if (!saves.warned) console.warn("Pyrelith: saved data could not be written: " + error);
                saves.warned = true;
                pyrelithStorage(false);
            }
            saves.running = false;
            saves.finished = id;
            saves.resolveUpTo(id);
            if (saves.again) {
                saves.again = false;
                saves.now();
            }
        });
    },
    resolveUpTo: function(id) {
        this.waiters = this.waiters.filter(function(w) {
            if (w.after > id) return true;
            w.resolve(id);
            return false;
        });
    },
    soon: function(delay) {
        var saves = this;
        if (saves.timer) clearTimeout(saves.timer);
        saves.timer = setTimeout(function() {
            saves.timer = 0;
            saves.now();
        }, delay);
    },
    // A promise for the first save that starts from now on; one is started.
    next: function() {
        var saves = this;
        var after = saves.started + 1;
        var promise = new Promise(function(resolve) { saves.waiters.push({after: after, resolve: resolve}); });
        saves.now();
        return promise;
    }
};

if (typeof window != "undefined") {
    var pyrelithSaveNow = function() { Module["pyrelithSaves"].now(); };
    window.addEventListener("pagehide", pyrelithSaveNow);
    document.addEventListener("visibilitychange", function() {
        if (document.visibilityState == "hidden") pyrelithSaveNow();
    });
}

Module["pyrelith"] = {
    dataDir: "/data",
    firstFrameAt: 0,
    frames: function() { return Module["_pyrelith_frames"](); },
    steps: function() { return Module["_pyrelith_steps"](); },
    scene: function() { return UTF8ToString(Module["_pyrelith_scene"]()); },
    sync: function() { return Module["pyrelithSaves"].next(); },
    syncs: function() { return Module["pyrelithSaves"].finished; },
    hold: function(on) { Module["_pyrelith_hold"](on ? 1 : 0); },
    // True while a level or the practice runs (paused or not): the page keeps the screen awake
    // then, and offers a new version's restart only outside.
    inLevel: function() {
        if (!Module["_pyrelith_scene"]) return false;
        var name = Module["pyrelith"].scene();
        return name == "GameScene" || name == "Tutorial";
    },
    // 1 while the running level or practice is paused (its pause menu, its question), 0 while it
    // runs, -1 outside them.
    paused: function() { return Module["_pyrelith_paused"] ? Module["_pyrelith_paused"]() : -1; },
    // The game's back key, as the system's back gesture gives it.
    back: function() { if (Module["_pyrelith_back"]) Module["_pyrelith_back"](); },
    step: function(n) { return Module["_pyrelith_step"](n | 0); },
    pixels: function() {
        var size = _malloc(8);
        var at = Module["_pyrelith_capture"](size);
        var width = HEAP32[size >> 2], height = HEAP32[(size >> 2) + 1];
        _free(size);
        return {width: width, height: height, data: HEAPU8.slice(at, at + width * height * 4)};
    }
};
Object.defineProperty(Module["pyrelith"], "renderer", {
    get: function() { return Module["_pyrelith_renderer"] ? UTF8ToString(Module["_pyrelith_renderer"]()) : ""; }
});
Object.defineProperty(Module["pyrelith"], "rendererReason", {
    get: function() { return Module["_pyrelith_renderer_reason"] ? UTF8ToString(Module["_pyrelith_renderer_reason"]()) : ""; }
});
