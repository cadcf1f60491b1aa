'use strict';
// The page's side of the game. It sets up the global Module that the compiled game (pyrelith.js)
// reads, shows the download progress on the loading screen, hides that screen when the game draws
// its first frame, shows the game's notice line (a bad option in the address, for one), and once
// the game runs registers the service worker that keeps the build for offline play.
(function () {
  const byId = (id) => document.getElementById(id);
  const loader = byId('loader');
  const fill = byId('bar-fill');
  const status = byId('status');
  const notice = byId('notice');
  const noticeText = byId('notice-text');
  const canvas = byId('canvas');

  // what the page has seen, for people debugging it and for the browser tests
  const page = {
    notices: [],
    firstFrameMs: null, // performance.now() at the first frame the game drew
    failed: null,
    worker: null, // 'registered' once the service worker is registered, or the error
  };
  window.pyrelithPage = page;

  let shown = 0;
  function progress(fraction) {
    const f = Math.min(1, Math.max(shown, fraction));
    shown = f;
    fill.style.width = (f * 100).toFixed(1) + '%';
    loader.setAttribute('aria-valuenow', String(Math.round(f * 100)));
  }

  function fail(text) {
    if (page.failed) return;
    page.failed = text;
    loader.classList.remove('done');
    loader.classList.add('failed');
    status.textContent = text;
  }

  function showNotice(text) {
    const line = String(text).trim();
    if (!line) return;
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

  function firstFrame(at) {
    if (page.firstFrameMs !== null) return;
    page.firstFrameMs = at;
    progress(1);
    loader.classList.add('done');
    status.textContent = '';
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
        status.textContent = 'Loading…';
      } else if (text) {
        status.textContent = text.replace(/\.\.\.$/, '…');
      }
    },
    monitorRunDependencies(left) {
      dependencies = Math.max(dependencies, left);
      if (left === 0) {
        progress(0.95);
        if (page.firstFrameMs === null && !page.failed) status.textContent = 'Starting…';
      }
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort(what) {
      fail('The game stopped (' + (what || 'unknown error') + '). Reload the page to play again.');
    },
    // the game's own line to the player (see engine/platform/web/README.md)
    pyrelithNotice: showNotice,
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
    if (e && e.message && page.firstFrameMs === null) fail('The game could not start: ' + e.message);
  });

  if (typeof WebAssembly !== 'object') {
    fail('This browser cannot run Pyrelith (no WebAssembly).');
  }
  progress(0.03);
  // pyrelith.js follows this script in the page; a failed download of it reaches the window only
  // while the event descends
  window.addEventListener('error', (e) => {
    if (e.target && e.target.tagName === 'SCRIPT') fail('The game could not be downloaded. Check the connection and reload.');
  }, true);
})();
