// A phone player's visit in headless chromium, with what a phone does to a page: a notch (the
// safe-area insets set through DevTools), the system's back gesture (a popstate), the page hidden
// and shown, a lost focus, a reload and going offline. An analyser between the game's sound and
// the speakers tells what is heard; a stand-in for the Wake Lock API tells what the page asked.
// Also: the renderer chosen when WebGL is drawn in software, the restart line after an update, the
// "turn your phone" hint, sharing, a start that failed, and addresses that would flood the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.js';

const { at } = h;
const notch = { top: 44, bottom: 28, left: 0, right: 0 };

// the analyser hears the game without a tap first
const site = h.site({ args: ['--autoplay-policy=no-user-gesture-required'] });

/**
 * Before the page's scripts: every AudioContext's output goes through an analyser whose peak is
 * read every 50 ms (window.audioPeaks: {t, peak, state}), and navigator.wakeLock is a stand-in that
 * records requests and releases (window.wakeLog).
 */
function phoneInitScript() {
  const Base = window.AudioContext;
  window.audioPeaks = [];
  window.audioContexts = [];
  class Tapped extends Base {
    constructor(...args) {
      super(...args);
      const tap = super.createAnalyser();
      tap.fftSize = 2048;
      tap.connect(super.destination);
      this.tap = tap;
      window.audioContexts.push(this);
      const buffer = new Float32Array(tap.fftSize);
      setInterval(() => {
        tap.getFloatTimeDomainData(buffer);
        let peak = 0;
        for (const v of buffer) peak = Math.max(peak, Math.abs(v));
        window.audioPeaks.push({ t: performance.now(), peak, state: this.state });
      }, 50);
    }
    get destination() { return this.tap || super.destination; }
  }
  window.AudioContext = Tapped;
  window.webkitAudioContext = Tapped;

  window.wakeLog = [];
  const fake = {
    async request(type) {
      const sentinel = new EventTarget();
      sentinel.type = type;
      sentinel.released = false;
      sentinel.release = async () => {
        if (sentinel.released) return;
        sentinel.released = true;
        window.wakeLog.push('release');
        sentinel.dispatchEvent(new Event('release'));
      };
      window.wakeLog.push('request');
      // as the browser does: a hidden page's lock goes by itself
      document.addEventListener('visibilitychange', () => { if (document.hidden) sentinel.release(); });
      return sentinel;
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => fake });
}

/**
 * The loudest peak heard in the next `ms` milliseconds (a suspended context sends nothing to the
 * speakers; its analyser only keeps its last block), and the audio contexts' states then.
 */
async function listen(page, ms) {
  const from = await page.evaluate(() => performance.now());
  await page.waitForTimeout(ms);
  return page.evaluate((t) => {
    const heard = window.audioPeaks.filter((p) => p.t > t);
    const running = heard.filter((p) => p.state === 'running');
    return { peak: Math.max(0, ...running.map((p) => p.peak)), states: [...new Set(heard.map((p) => p.state))], samples: heard.length };
  }, from);
}

async function openPhone({ phone = h.phones.small, query = '?seed=11', held = true } = {}) {
  const tab = await h.openPage(site.browser, { phone });
  await tab.page.addInitScript(phoneInitScript);
  if (held) await h.holdClock(tab.page);
  const cdp = await tab.page.context().newCDPSession(tab.page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: notch });
  await tab.page.goto(site.url + query);
  const renderer = await h.waitForGame(tab.page);
  return { tab, cdp, renderer, touch: await h.Touch.of(tab.page) };
}

const steps = (page, n) => page.evaluate((k) => Module.pyrelith.step(k), n);
const paused = (page) => page.evaluate(() => Module.pyrelith.paused());

/** The system's back: the browser goes back one entry, the page hears a popstate. */
async function systemBack(page) {
  await page.evaluate(() => new Promise((done) => {
    window.addEventListener('popstate', () => setTimeout(done, 0), { once: true });
    history.back();
  }));
  await steps(page, 2);
}

async function blur(page) {
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await steps(page, 2);
}

const wakeLog = (page) => page.evaluate(() => window.wakeLog.join(' '));

test('a phone player\'s whole visit: notch, practice, a level, hidden and shown, the back gesture, reload, offline', { timeout: 900_000 }, async () => {
  const { tab, touch } = await openPhone();
  const { page } = tab;

  // the notch: the canvas, and the design area letterboxed in it, keep inside the safe area
  const box = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: innerHeight, width: innerWidth };
  });
  assert.equal(box.top, notch.top, 'the canvas starts below the notch');
  assert.equal(box.bottom, box.height - notch.bottom, 'the canvas ends above the home bar');
  const pauseButton = await h.designToPage(page, 540 - 40, 40);
  assert.ok(pauseButton.y > notch.top, `the top corner of the design area (${pauseButton.y}) is below the notch`);
  const untouched = await page.evaluate(() => history.length);

  // first visit: the privacy notice, then the practice; the screen is kept awake while it runs.
  // The game's history entry comes with the first tap (browsers pass over one pushed before).
  await h.stepUntilScene(page, 'PrivacyScene', { limit: 600 });
  await h.tapDesign(page, touch, at.privacyAccept);
  const entries = await page.evaluate(() => history.length);
  assert.equal(entries, untouched + 1, 'one entry of the game\'s own, pushed at the first tap');
  await h.stepUntilScene(page, 'Tutorial', { limit: 300 });
  await steps(page, 120);
  await h.until(async () => await wakeLog(page) === 'request', 5000, 'the wake lock asked for in the practice');

  // the back gesture asks the practice's question; back again is the question's cancel
  assert.equal(await paused(page), 0);
  await systemBack(page);
  assert.equal(await paused(page), 1, 'the back gesture asks whether to skip the practice');
  await systemBack(page);
  assert.equal(await paused(page), 0, 'back again goes on with the practice');
  assert.equal(await h.scene(page), 'Tutorial', 'the page did not leave');
  // a lost focus asks it too
  await blur(page);
  assert.equal(await paused(page), 1, 'a lost focus pauses the practice');
  await systemBack(page);
  assert.equal(await paused(page), 0);

  // the practice over, the menu; the wake lock let go
  await h.stepUntilScene(page, 'MenuLayer', { limit: 200 * 60, chunk: 120 });
  await h.until(async () => await wakeLog(page) === 'request release', 5000, 'the wake lock released in the menu');

  // back on the main menu does nothing in the browser: the game still runs and answers
  await page.keyboard.press('Escape');
  await systemBack(page);
  const before = await page.evaluate(() => Module.pyrelith.steps());
  assert.ok(await steps(page, 10) >= before + 10, 'the loop still runs');
  assert.equal(await h.scene(page), 'MenuLayer');
  assert.equal(await page.evaluate(() => window.pyrelithPhone.line), null, 'no stopped line');

  // back in the menus goes back a screen
  await h.tapDesign(page, touch, at.menuPlay);
  await h.stepUntilScene(page, 'LevelSelectionLayer', { limit: 300 });
  await steps(page, 60);
  await systemBack(page);
  await h.stepUntilScene(page, 'MenuLayer', { limit: 300 });
  await steps(page, 60);

  // a level: the music is heard
  await h.tapIntoLevelOne(page, touch);
  await steps(page, 300);
  assert.equal(await paused(page), 0);
  const playing = await listen(page, 1500);
  assert.ok(playing.peak > 0.01, `the level's music is heard (peak ${playing.peak})`);
  await h.until(async () => (await wakeLog(page)).endsWith('request release request'), 5000, 'the wake lock asked for in the level');

  // hidden: the pause menu opens, every sound stops and the audio context is suspended
  await h.setHidden(page, true);
  assert.equal(await paused(page), 1, 'hiding the page pauses the level');
  await page.waitForTimeout(300);
  const hidden = await listen(page, 2500);
  assert.ok(hidden.samples > 10, 'the analyser was read');
  assert.ok(hidden.peak < 0.001, `nothing is heard while hidden (peak ${hidden.peak})`);
  assert.deepEqual(hidden.states, ['suspended'], 'the audio context is suspended');
  assert.ok((await wakeLog(page)).endsWith('release'), 'the wake lock went with the page');

  // shown: the context runs again, the pause menu waits, and the music it paused stays paused
  await h.setHidden(page, false);
  await steps(page, 2);
  assert.equal(await paused(page), 1, 'coming back shows the pause menu');
  // the effects cut off by the hiding play out their rest; then only the music could be heard
  await page.waitForTimeout(1000);
  const back = await listen(page, 1500);
  assert.deepEqual(back.states.slice(-1), ['running'], 'the audio context runs again');
  assert.ok(back.peak < 0.001, `the paused level stays silent (peak ${back.peak})`);

  // the back gesture resumes the level and its music
  await systemBack(page);
  assert.equal(await paused(page), 0, 'back resumes');
  await steps(page, 30);
  const resumed = await listen(page, 1500);
  assert.ok(resumed.peak > 0.01, `the music plays on (peak ${resumed.peak})`);
  // and pauses it again, as the pause button does
  await systemBack(page);
  assert.equal(await paused(page), 1, 'back pauses the level');
  await systemBack(page);
  assert.equal(await paused(page), 0);
  // a lost focus pauses it too
  await blur(page);
  assert.equal(await paused(page), 1, 'a lost focus pauses the level');
  assert.equal(await page.evaluate(() => history.length), entries, 'one entry of the game\'s own, whatever the backs');
  assert.equal(await h.scene(page), 'GameScene');

  // a reload: the progress and settings stay, no second entry is pushed
  await page.evaluate(() => Module.pyrelith.sync());
  await page.reload();
  await h.waitForGame(page);
  await h.stepUntilScene(page, 'MenuLayer', { limit: 600 });
  assert.equal(await page.evaluate(() => history.length), entries, 'the reload pushed no second entry');
  await systemBack(page);
  assert.equal(await h.scene(page), 'MenuLayer', 'back after a reload stays in the game');

  // offline: the server gone, a reload still boots the game from the service worker's cache
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
  await tab.context.setOffline(true);
  await page.reload();
  await h.waitForGame(page);
  await h.stepUntilScene(page, 'MenuLayer', { limit: 600 });
  await tab.context.setOffline(false);

  tab.expectClean();
  await tab.context.close();
});

test('WebGL drawn in software gets the engine\'s rasterizer by default; renderer= still forces either', { timeout: 120_000 }, async () => {
  const cases = [
    // this chromium draws WebGL with SwiftShader
    { query: '', renderer: 'software', reason: 'software-webgl' },
    { query: '?renderer=webgl', renderer: 'webgl', reason: 'asked' },
    { query: '?renderer=gpu', renderer: 'webgl', reason: 'asked' },
    { query: '?renderer=software', renderer: 'software', reason: 'asked' },
    // a GPU's name: WebGL
    { query: '', gpu: 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0)', renderer: 'webgl', reason: 'default' },
    { query: '', gpu: 'llvmpipe (LLVM 15.0.6, 256 bits)', renderer: 'software', reason: 'software-webgl' },
    { query: '', gpu: 'softpipe', renderer: 'software', reason: 'software-webgl' },
    // a browser that says WebGL would carry a major performance caveat
    { query: '', gpu: 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0)', caveat: true, renderer: 'software', reason: 'software-webgl' },
  ];
  for (const c of cases) {
    const tab = await h.openPage(site.browser);
    await tab.page.addInitScript(({ gpu, caveat }) => {
      if (gpu) {
        const get = WebGL2RenderingContext.prototype.getParameter;
        WebGL2RenderingContext.prototype.getParameter = function (p) {
          return p === 0x9246 /* UNMASKED_RENDERER_WEBGL */ || p === this.RENDERER ? gpu : get.call(this, p);
        };
      }
      if (caveat) {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, attrs) {
          if (attrs && attrs.failIfMajorPerformanceCaveat) return null;
          return getContext.call(this, type, attrs);
        };
      }
    }, { gpu: c.gpu, caveat: c.caveat });
    await tab.page.goto(site.url + c.query);
    await h.waitForGame(tab.page);
    const got = await tab.page.evaluate(() => [Module.pyrelith.renderer, Module.pyrelith.rendererReason]);
    assert.deepEqual(got, [c.renderer, c.reason], JSON.stringify(c));
    tab.expectClean();
    await tab.context.close();
  }
});

test('an address with 16,000 unknown options and a NUL in a value: a few lines, quickly, and the value refused', { timeout: 120_000 }, async () => {
  const tab = await h.openPage(site.browser);
  // a 140 KB query string, given as the page's options (the server refuses a request line that long)
  const junk = Array.from({ length: 16000 }, (_, i) => `o${i}=1`).join('&');
  await tab.page.addInitScript((q) => { window.Module = { pyrelithOptions: q }; }, `seed=5%00junk&${junk}`);
  const started = Date.now();
  await tab.page.goto(site.url);
  await h.waitForGame(tab.page, 30_000);
  const ms = Date.now() - started;
  const notices = await tab.page.evaluate(() => window.pyrelithPage.notices);
  assert.equal(notices.length, 4, notices.join('\n'));
  assert.match(notices[0], /seed=5%00junk ignored: it holds a NUL character/);
  assert.match(notices[1], /Unknown option o0 ignored/);
  assert.equal(notices[3], 'and 15998 more options ignored');
  // the game runs; the first frame came in a time of loading, not of notices
  assert.ok(ms < 30_000, `first frame after ${ms} ms`);
  tab.expectClean();
  await tab.context.close();
});

test('a new version says so with a restart, only outside a level; restart loads it', { timeout: 300_000 }, async () => {
  await h.ownSite(async (own) => {
    const tab = await h.openPage(site.browser, { phone: h.phones.small });
    await h.holdClock(tab.page);
    await tab.page.goto(own.url);
    await h.waitForGame(tab.page);
    await tab.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
    // a first install is no update
    assert.equal(await tab.page.evaluate(() => window.pyrelithPhone.updateReady), false);

    // into a level: the practice on a first visit
    const touch = await h.Touch.of(tab.page);
    await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
    await h.tapDesign(tab.page, touch, at.privacyAccept);
    await h.stepUntilScene(tab.page, 'Tutorial', { limit: 300 });

    // a new build on the server; the worker takes it while the practice runs
    const version = own.newBuild();
    await tab.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await tab.page.waitForFunction(() => window.pyrelithPhone.updateReady, null, { timeout: 60_000 });
    await tab.page.waitForTimeout(2500);
    assert.equal(await tab.page.evaluate(() => window.pyrelithPhone.line), null, 'not offered in the practice');
    assert.equal(await h.scene(tab.page), 'Tutorial', 'nothing restarted');

    // in the menu it is offered
    await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 200 * 60, chunk: 120 });
    await tab.page.waitForFunction(() => window.pyrelithPhone.line !== null, null, { timeout: 10_000 });
    assert.equal(await tab.page.evaluate(() => window.pyrelithPhone.line), 'A new version of Pyrelith is ready.');
    assert.equal(await tab.page.locator('#phone-line button:not(.close)').textContent(), 'Restart');
    await Promise.all([tab.page.waitForEvent('load'), tab.page.locator('#phone-line button:not(.close)').click()]);
    await h.waitForGame(tab.page);
    assert.equal(await tab.page.evaluate(() => self.PYRELITH_BUILD ? self.PYRELITH_BUILD.version : fetch('build.js').then((r) => r.text()).then((t) => /"version": "([0-9a-f]+)"/.exec(t)[1])), version);
    tab.expectClean();
    await tab.context.close();
  });
});

test('a phone held sideways shows a hint to turn it, in the page\'s language', { timeout: 120_000 }, async () => {
  for (const [lang, text] of [['de', 'Halte dein Telefon aufrecht, um zu spielen.'], ['pt', 'Coloque o telefone na vertical para jogar.']]) {
    const tab = await h.openPage(site.browser, { phone: { width: 640, height: 360, deviceScaleFactor: 2 } });
    await tab.page.goto(`${site.url}?lang=${lang}`);
    await h.waitForGame(tab.page);
    assert.equal(await tab.page.locator('#turn-hint').textContent(), text);
    assert.ok(await tab.page.locator('#turn-hint').isVisible());
    await tab.page.setViewportSize({ width: 360, height: 640 });
    await tab.page.waitForFunction(() => !window.pyrelithPhone.turnHint);
    assert.ok(!(await tab.page.locator('#turn-hint').isVisible()), 'upright, no hint');
    tab.expectClean();
    await tab.context.close();
  }
});

test('share opens the browser\'s share sheet with a link to the game, else copies', { timeout: 120_000 }, async () => {
  for (const sheet of [true, false]) {
    const tab = await h.openPage(site.browser);
    await tab.page.addInitScript((has) => {
      window.shared = [];
      window.copied = [];
      Object.defineProperty(Navigator.prototype, 'share', {
        configurable: true,
        get: () => (has ? async (data) => { window.shared.push(data); } : undefined),
      });
      Object.defineProperty(Navigator.prototype, 'clipboard', {
        configurable: true, get: () => ({ writeText: async (t) => { window.copied.push(t); } }),
      });
    }, sheet);
    await h.holdClock(tab.page);
    await tab.page.goto(`${site.url}?seed=4`);
    await h.waitForGame(tab.page);
    // straight to the menu: the privacy notice already answered
    await tab.page.evaluate(() => { FS.writeFile(Module.pyrelith.dataDir + '/settings.json', '{"privacy": true}'); return Module.pyrelith.sync(); });
    await tab.page.reload();
    await h.waitForGame(tab.page);
    await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 600 });
    await steps(tab.page, 60);
    const share = await h.Touch.of(tab.page);
    await h.tapDesign(tab.page, share, [270, 691]);
    const got = await tab.page.evaluate(() => ({ shared: window.shared, copied: window.copied }));
    if (sheet) {
      assert.equal(got.shared.length, 1, JSON.stringify(got));
      assert.ok(got.shared[0].text.endsWith(' ' + site.url), got.shared[0].text);
      assert.equal(got.copied.length, 0);
    } else {
      assert.equal(got.copied.length, 1, JSON.stringify(got));
    }
    tab.expectClean();
    await tab.context.close();
  }
});

test('after a start that failed, leaving the page throws nothing', { timeout: 120_000 }, async () => {
  // the data or the code not downloaded, or a browser without WebAssembly (the game's script stops
  // before its file system exists)
  for (const failure of ['pyrelith.data', 'pyrelith.wasm', 'WebAssembly']) {
    await h.ownSite(async (own) => {
      const tab = await h.openPage(site.browser);
      if (failure === 'WebAssembly') await tab.page.addInitScript(() => { delete window.WebAssembly; });
      await tab.page.goto(own.url);
      await tab.page.waitForFunction(() => window.pyrelithPage.failed, null, { timeout: 30_000 });
      await tab.page.waitForTimeout(300);
      const errors = [];
      tab.page.on('pageerror', (e) => errors.push(e.message));
      await tab.page.evaluate(() => {
        window.dispatchEvent(new Event('pagehide'));
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await tab.page.waitForTimeout(300);
      assert.deepEqual(errors, [], `without ${failure}`);
      await tab.context.close();
    }, (root) => { if (failure !== 'WebAssembly') fs.rmSync(path.join(root, failure)); });
  }
});
