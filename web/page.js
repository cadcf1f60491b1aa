'use strict';
// The page's side of the game. It sets up the global Module that the compiled game (pyrelith.js)
// reads, shows the download progress on the loading screen, hides that screen when the game draws
// its first frame, shows the game's notice line (a bad option in the address, for one), and once
// the game runs registers the service worker that keeps the build for offline play. Its own lines
// come from lines.js in the browser's language; a download or start that fails says so in a plain
// sentence with a button to try again; storage that does not work is told in the notice line; and
// once the player has played a level the page asks the browser to keep its storage.
(function () {
  const byId = (id) => document.getElementById(id);
  const loader = byId('loader');
  const fill = byId('bar-fill');
  const status = byId('status');
  const retry = byId('retry');
  const notice = byId('notice');
  const noticeText = byId('notice-text');
  const canvas = byId('canvas');
  const say = (key) => window.pyrelithLines.text(key);

  // what the page has seen, for people debugging it and for the browser tests
  const page = {
    notices: [],
    firstFrameMs: null, // performance.now() at the first frame the game drew
    failed: null, // the sentence shown when the game could not be downloaded or started
    failure: null, // what went wrong, as the browser or the game said it
    worker: null, // 'registered' once the service worker is registered, or the error
    language: window.pyrelithLines.language(location.search),
    storage: 'unknown', // 'ok' once the saved data was loaded, 'refused' when the browser refuses it
    persisted: null, // navigator.storage.persist()'s answer, once asked
    line: say, // the page's lines, for other parts of the page (the update line)
  };
  window.pyrelithPage = page;

  document.documentElement.lang = page.language;
  loader.setAttribute('aria-label', say('loadingLabel'));
  status.textContent = say('loading');
  retry.textContent = say('retry');
  byId('notice-close').setAttribute('aria-label', say('dismiss'));
  retry.addEventListener('click', () => location.reload());

  let shown = 0;
  function progress(fraction) {
    const f = Math.min(1, Math.max(shown, fraction));
    shown = f;
    fill.style.width = (f * 100).toFixed(1) + '%';
    loader.setAttribute('aria-valuenow', String(Math.round(f * 100)));
  }

  // key: the sentence the player reads; detail: what the browser or the game said, for the console
  function fail(key, detail) {
    if (page.failed) return;
    page.failed = say(key);
    page.failure = detail ? String(detail) : key;
    if (detail) console.warn('Pyrelith: ' + detail);
    loader.classList.remove('done');
    loader.classList.add('failed');
    status.textContent = page.failed;
    retry.hidden = false;
  }

  // a failure to fetch the code or the data, as emscripten and the browser word it
  const downloadFailure = /NetworkError|Failed to fetch|fetching of the wasm|\.(wasm|data)\b|HTTP \d|: \d{3}\b/i;

  // the engine's lines that are the page's to say in the player's language
  const pageLines = [[/^WebGL2 is not available here/, 'webgl']];

  function showNotice(text) {
    let line = String(text).trim();
    if (!line) return;
    for (const [pattern, key] of pageLines) {
      if (pattern.test(line)) line = say(key);
    }
    if (page.notices.includes(line)) return;
    page.notices.push(line);
    noticeText.textContent = page.notices.length > 1 ? page.notices.join(' · ') : line;
    notice.hidden = false;
  }
  byId('notice-close').addEventListener('click', () => { notice.hidden = true; });

  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(
      () => { page.worker = 'registered'; },
      (e) => { page.worker = String(e); console.warn('Pyrelith: offline play unavailable: ' + e); });
  }

  function addScript(src, onFailure) {
    const script = document.createElement('script');
    script.src = src;
    script.async = true;
    if (onFailure) script.addEventListener('error', onFailure);
    document.body.appendChild(script);
    return script;
  }

  function firstFrame(at) {
    if (page.firstFrameMs !== null) return;
    page.firstFrameMs = at;
    progress(1);
    loader.classList.add('done');
    status.textContent = '';
    // The sounds follow the first frame: the boot and the privacy notice have none, and the audio
    // engine keeps what it is asked for until they are in (Module.pyrelithSounds).
    addScript('pyrelith-sounds.js', () => {
      const sounds = window.Module.pyrelithSounds;
      if (sounds) sounds.pending = false;
      console.warn('Pyrelith: the sounds could not be downloaded: the game plays silent');
    });
    // the worker's first caching revalidates what was just downloaded; it waits for the game
    registerWorker();
  }

  // emscripten reports the data download as "Downloading data... (loaded/total)"; the runtime's
  // remaining dependencies count down to 0 once the code and the data are in
  // fields set before this script (a test's Module.pyrelithStartHeld, say) are kept
  let dependencies = 0;
  window.Module = Object.assign(window.Module || {}, {
    canvas,
    setStatus(text) {
      if (page.failed) return;
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m && Number(m[2]) > 0) {
        progress(0.1 + 0.85 * (Number(m[1]) / Number(m[2])));
        status.textContent = say('loading');
      } else if (text) {
        status.textContent = /^(Downloading|Preparing|Running)/.test(text) ? say('loading') : text;
      }
    },
    monitorRunDependencies(left) {
      dependencies = Math.max(dependencies, left);
      if (left === 0) {
        progress(0.95);
        if (page.firstFrameMs === null && !page.failed) status.textContent = say('starting');
      }
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort(what) {
      const detail = String(what || 'unknown error');
      if (page.firstFrameMs !== null) fail('stopped', detail);
      else fail(downloadFailure.test(detail) ? 'downloadFailed' : 'startFailed', detail);
    },
    // the game's own line to the player (see engine/platform/web/README.md)
    pyrelithNotice: showNotice,
    // the data folder: loaded from IndexedDB, or refused (a private window, full storage)
    pyrelithStorage(ok) {
      if (ok) {
        if (page.storage === 'unknown') page.storage = 'ok';
        return;
      }
      if (page.storage === 'refused') return;
      page.storage = 'refused';
      showNotice(say('storage'));
    },
  });

  // the game sets Module.pyrelith when it starts and stamps its first frame there
  function watchFirstFrame() {
    const game = window.Module.pyrelith;
    if (game && game.firstFrameAt > 0) {
      firstFrame(game.firstFrameAt);
    } else if (!page.failed) {
      requestAnimationFrame(watchFirstFrame);
    }
  }
  requestAnimationFrame(watchFirstFrame);

  window.addEventListener('error', (e) => {
    if (!e || !e.message || page.firstFrameMs !== null) return;
    fail(downloadFailure.test(e.message) ? 'downloadFailed' : 'startFailed', e.message);
  });

  // Once the player has played a level (a game scene has come and gone), the progress is worth
  // keeping: ask the browser not to evict the storage. Asked once a visit.
  let sawLevel = false;
  const watchPlay = setInterval(() => {
    const game = window.Module && window.Module.pyrelith;
    if (page.failed) return clearInterval(watchPlay);
    if (!game || !game.firstFrameAt) return;
    const scene = game.scene();
    if (scene === 'GameScene') {
      sawLevel = true;
    } else if (sawLevel) {
      clearInterval(watchPlay);
      if (navigator.storage && navigator.storage.persist) {
        navigator.storage.persist().then((granted) => { page.persisted = granted; },
          (e) => { page.persisted = String(e); });
      }
    }
  }, 1000);

  if (typeof WebAssembly !== 'object') {
    fail('noWasm', 'no WebAssembly');
  }
  progress(0.03);
  // The game's code (and through it the wasm and the data) is fetched once the loading screen has
  // been painted: the first screen needs none of it, and a phone on a slow link shows it sooner.
  if (!page.failed) {
    requestAnimationFrame(() => setTimeout(() => {
      addScript('pyrelith.js', () => fail('downloadFailed', 'pyrelith.js could not be downloaded'));
    }, 0));
  }
})();
