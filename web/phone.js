'use strict';
// What a phone player needs of the page around the running game, beside page.js: the screen kept
// awake while a level or the practice runs (released in the menus and when the page is hidden), a
// "turn your phone" hint over the game when the phone is held sideways, one line with a "restart"
// action when a new version has been installed (only while the player is in the menus, never in
// the middle of a level), and the same line if the game ever stopped. Its texts are the page's, in
// lines.js (the address's lang option first, then the browser's languages).
// window.pyrelithPhone keeps what it did, for the browser tests.
(function () {
  const lines = window.pyrelithLines;
  const lang = lines.language(location.search);
  const say = (key) => lines.text(key);

  const state = {
    lang,
    wakeLock: 'none', // 'held', 'released', 'unsupported' or 'refused: <reason>'
    wakeLockRequests: 0,
    updateReady: false, // a new version took over this page
    line: null, // the text of the line shown, or null
    turnHint: false, // the hint is showing
  };
  window.pyrelithPhone = state;

  const game = () => {
    const m = window.Module;
    return m && m.calledRun && m.pyrelith && m._pyrelith_scene ? m.pyrelith : null;
  };
  const inLevel = () => { const g = game(); return !!g && g.inLevel(); };

  // --- the line with an action ---------------------------------------------------------------
  let line = null;
  function showLine(text, action, onAction) {
    if (!line) {
      line = document.createElement('div');
      line.id = 'phone-line';
      line.setAttribute('role', 'status');
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'close';
      close.textContent = '\u00d7';
      close.setAttribute('aria-label', say('dismiss'));
      // dismissed, the new version starts at the next visit
      close.onclick = () => { line.hidden = true; };
      line.append(document.createElement('span'), document.createElement('button'), close);
      line.children[1].type = 'button';
      document.body.append(line);
    }
    line.children[0].textContent = text;
    line.children[1].textContent = action;
    line.children[1].onclick = onAction;
    line.hidden = false;
    state.line = text;
  }
  const restart = () => location.reload();

  // the game's loop ended (it never should in a page): the way back is shown
  window.Module = Object.assign(window.Module || {}, {
    pyrelithStopped() { showLine(say('stopped'), say('restart'), restart); },
  });

  // --- a new version ---------------------------------------------------------------------------
  // The service worker takes over as soon as a new build is complete (a controller change); the
  // first install on a first visit is no update. The line waits for the menus.
  function offerUpdate() {
    if (state.line) return;
    if (inLevel() || !game()) {
      setTimeout(offerUpdate, 1000);
      return;
    }
    showLine(say('update'), say('restart'), restart);
  }
  if ('serviceWorker' in navigator) {
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!controlled) {
        controlled = true;
        return;
      }
      state.updateReady = true;
      offerUpdate();
    });
  }

  // --- the screen kept awake -------------------------------------------------------------------
  let lock = null;
  let asking = false;
  let refused = false; // asked in this stretch of play and refused: not asked again until it ends
  async function updateWakeLock() {
    const wanted = document.visibilityState === 'visible' && inLevel();
    if (!wanted) refused = false;
    if (!('wakeLock' in navigator)) {
      state.wakeLock = 'unsupported';
      return;
    }
    if (wanted && !lock && !asking && !refused) {
      asking = true;
      ++state.wakeLockRequests;
      try {
        const got = await navigator.wakeLock.request('screen');
        lock = got;
        state.wakeLock = 'held';
        // the browser lets it go by itself when the page is hidden
        got.addEventListener('release', () => {
          if (lock === got) lock = null;
          state.wakeLock = 'released';
        });
      } catch (e) {
        refused = true;
        state.wakeLock = 'refused: ' + (e && e.name || e);
      } finally {
        asking = false;
      }
      // the level may have ended while the request was out
      if (lock && !(document.visibilityState === 'visible' && inLevel())) updateWakeLock();
    } else if (!wanted && lock) {
      const held = lock;
      lock = null;
      state.wakeLock = 'released';
      try { await held.release(); } catch { /* already gone */ }
    }
  }
  document.addEventListener('visibilitychange', updateWakeLock);
  setInterval(updateWakeLock, 500);

  // --- a phone held sideways ---------------------------------------------------------------------
  const sideways = window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 600px)');
  let hint = null;
  function updateHint() {
    if (sideways.matches && !hint) {
      hint = document.createElement('div');
      hint.id = 'turn-hint';
      hint.setAttribute('role', 'status');
      hint.textContent = say('turn');
      document.body.append(hint);
    }
    if (hint) hint.hidden = !sideways.matches;
    state.turnHint = sideways.matches;
  }
  if (sideways.addEventListener) sideways.addEventListener('change', updateHint);
  else if (sideways.addListener) sideways.addListener(updateHint);
  if (document.body) updateHint();
  else document.addEventListener('DOMContentLoaded', updateHint);
})();
