// The game in headless chromium, as a player meets it on a phone, on both renderers: a first visit
// through the privacy notice and the practice (steered by touch drags) to the menu; a level chosen
// from the menu, paused by hiding the page (its pause menu waits on return), flown to its results and back to level selection; a
// reload that keeps settings and progress; a damaged progress file kept aside. The game's clock is
// held and stepped by the test (Module.pyrelith.step), so every run is the same. Any page error,
// console error or failed request fails the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from './harness.js';

const { at } = h;
const site = h.site();

/** Opens the page with the game's clock held; resolves once the first frame is drawn. */
async function open(tab, query = '') {
  await h.holdClock(tab.page);
  await tab.page.goto(site.url + query);
  return h.waitForGame(tab.page);
}

/** Where the ship is: the centre of its cyan wing stripes in the lower half of the last frame. */
async function shipX(page) {
  return page.evaluate(() => {
    const { width, height, data } = Module.pyrelith.pixels();
    let sum = 0;
    let count = 0;
    for (let y = Math.floor(height / 2); y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        if (data[i] < 140 && data[i + 1] > 220 && data[i + 2] > 200) { sum += x; ++count; }
      }
    }
    return count > 20 ? (sum / count) * (540 / width) : null;
  });
}

/**
 * From the boot: the privacy notice accepted by a tap, then in the practice a drag to the left moves
 * the ship left and one to the right moves it right.
 */
async function acceptAndSteerThePractice(tab, touch) {
  await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
  await h.tapDesign(tab.page, touch, at.privacyAccept);
  await h.stepUntilScene(tab.page, 'Tutorial', { limit: 300 });
  await tab.page.evaluate(() => Module.pyrelith.step(120));
  const start = await shipX(tab.page);
  assert.notEqual(start, null, 'the ship is on screen');
  const step = () => tab.page.evaluate(() => Module.pyrelith.step(1));
  const from = await h.designToPage(tab.page, 270, 800);
  const left = await h.designToPage(tab.page, 150, 800);
  const right = await h.designToPage(tab.page, 400, 800);
  await touch.drag([from, left], { steps: 12, between: step });
  await tab.page.evaluate(() => Module.pyrelith.step(2));
  const afterLeft = await shipX(tab.page);
  assert.ok(afterLeft < start - 40, `the ship went left (${start} → ${afterLeft})`);
  await touch.drag([left, right], { steps: 12, between: step });
  await tab.page.evaluate(() => Module.pyrelith.step(2));
  const afterRight = await shipX(tab.page);
  assert.ok(afterRight > afterLeft + 80, `the ship went right (${afterLeft} → ${afterRight})`);
}

/** Every file of the data folder (path → bytes as a plain array), read in the page. */
function dataFiles(page) {
  return page.evaluate(() => {
    const out = {};
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const full = dir + '/' + name;
        if (FS.isDir(FS.stat(full).mode)) walk(full);
        else out[full] = Array.from(FS.readFile(full));
      }
    };
    walk(Module.pyrelith.dataDir);
    return out;
  });
}

/** Waits for a save of the data folder that started after everything done so far. */
function synced(page) {
  return page.evaluate(() => Module.pyrelith.sync());
}

for (const renderer of ['webgl', 'software']) {
  const query = `&renderer=${renderer}`;

  test(`${renderer}: a first visit, the practice, a level to its results, a reload`, { timeout: 600_000 }, async () => {
    const tab = await h.openPage(site.browser);
    const touch = await h.Touch.of(tab.page);
    assert.equal(await open(tab, '?seed=11' + query), renderer);

    // boot, the privacy notice on a first visit, then the practice steered by touch drags
    await acceptAndSteerThePractice(tab, touch);

    // the practice plays to its end and leads to the menu
    await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 200 * 60, chunk: 120 });
    await h.tapIntoLevelOne(tab.page, touch);
    await tab.page.evaluate(() => Module.pyrelith.step(600));

    // hidden, the game stands still even with the clock running; shown again, the loop goes on
    // with the level's pause menu up, and the back key resumes it
    await tab.page.evaluate(() => Module.pyrelith.hold(false));
    await h.setHidden(tab.page, true);
    const hiddenAt = await tab.page.evaluate(() => Module.pyrelith.steps());
    await tab.page.waitForTimeout(700);
    assert.equal(await tab.page.evaluate(() => Module.pyrelith.steps()), hiddenAt, 'no step while hidden');
    await h.setHidden(tab.page, false);
    await tab.page.waitForFunction((n) => Module.pyrelith.steps() > n + 5, hiddenAt, { timeout: 10_000 });
    await tab.page.evaluate(() => Module.pyrelith.hold(true));
    assert.equal(await tab.page.evaluate(() => Module.pyrelith.paused()), 1, 'the level waits in its pause menu');
    await tab.page.evaluate(() => { Module.pyrelith.back(); Module.pyrelith.step(2); });
    assert.equal(await tab.page.evaluate(() => Module.pyrelith.paused()), 0, 'back resumes it');

    // the player keeps dodging to the sides while the level runs to its results
    let side = 0;
    for (let i = 0; i < 200 && await h.scene(tab.page) === 'GameScene'; ++i) {
      const target = await h.designToPage(tab.page, side ? 140 : 400, 820);
      const here = await h.designToPage(tab.page, side ? 400 : 140, 820);
      side = 1 - side;
      await touch.drag([here, target], { steps: 6, between: () => tab.page.evaluate(() => Module.pyrelith.step(5)) });
      await tab.page.evaluate(() => Module.pyrelith.step(60));
    }
    await h.stepUntilScene(tab.page, 'GameOverScene', { limit: 20_000, chunk: 120 });
    await tab.page.evaluate(() => Module.pyrelith.step(90));
    await h.tapDesign(tab.page, touch, at.resultsNotNow);
    await tab.page.evaluate(() => Module.pyrelith.step(30));
    if (await h.scene(tab.page) === 'GameOverScene') await h.tapDesign(tab.page, touch, at.resultsContinue);
    await h.stepUntilScene(tab.page, 'LevelSelectionLayer', { limit: 300 });

    // a reload keeps the settings (no privacy notice) and the progress, byte for byte
    await synced(tab.page);
    const before = await dataFiles(tab.page);
    assert.ok(Object.keys(before).some((f) => f.endsWith('/settings.json')), 'settings were saved');
    assert.ok(Object.keys(before).some((f) => f.endsWith('/localisation.xls')), 'progress was saved');
    await tab.page.reload();
    await h.waitForGame(tab.page);
    assert.deepEqual(await dataFiles(tab.page), before);
    await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 600 });

    tab.expectClean();
    await tab.context.close();
  });
}

// A phone at three device pixels: the drawing buffer's longer side is capped (1920 with WebGL; 960
// in software, where the floor of a pixel per design point then sets it: 540 points across), the
// browser stretches it over the canvas, and taps and drags still land on what the player sees.
for (const [renderer, buffer] of [['webgl', [Math.round(390 * 1920 / 844), 1920]], ['software', [540, Math.round(844 * 540 / 390)]]]) {
  const query = `&renderer=${renderer}`;

  test(`${renderer}: on a 390 x 844 phone at 3 the buffer is capped and touches still steer`, { timeout: 300_000 }, async () => {
    const tab = await h.openPage(site.browser, { phone: h.phones.tall });
    const touch = await h.Touch.of(tab.page);
    assert.equal(await open(tab, '?seed=11' + query), renderer);
    const size = await tab.page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    assert.deepEqual(size, buffer);

    await acceptAndSteerThePractice(tab, touch);

    tab.expectClean();
    await tab.context.close();
  });
}

test('a damaged progress file is kept aside and the game starts clean', { timeout: 120_000 }, async () => {
  const tab = await h.openPage(site.browser);
  await open(tab, '?seed=5');
  await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
  // a stored progress that does not verify, and no backup to fall back on
  const junk = Array.from({ length: 64 }, (_, i) => (i * 37 + 11) & 0xff);
  const dir = await tab.page.evaluate(() => Module.pyrelith.dataDir);
  await tab.page.evaluate(([d, bytes]) => {
    FS.writeFile(d + '/settings.json', '{"privacy": true}');
    FS.writeFile(d + '/localisation.xls', new Uint8Array(bytes));
    try { FS.unlink(d + '/localisation.xls.bak'); } catch { /* none yet */ }
  }, [dir, junk]);
  await synced(tab.page);
  tab.allow(/localisation\.xls/); // the game reports the damaged file as it moves it aside
  await tab.page.reload();
  await h.waitForGame(tab.page);
  await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 600 });
  const files = await dataFiles(tab.page);
  assert.deepEqual(files[dir + '/localisation.xls.corrupt'], junk, 'the damaged bytes are kept aside');
  const progress = files[dir + '/localisation.xls'];
  assert.ok(!progress || JSON.stringify(progress) !== JSON.stringify(junk), 'the damaged file is not used');
  tab.expectClean();
  await tab.context.close();
});

test('after a first visit the game plays offline, and a new build replaces the old one cleanly', { timeout: 180_000 }, async () => {
  // a server of its own, so it can be stopped and its build changed
  await h.ownSite(async (own) => {
    const tab = await h.openPage(site.browser, { phone: { width: 390, height: 844, deviceScaleFactor: 1 } });
    await tab.page.goto(own.url);
    await h.waitForGame(tab.page);
    await tab.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
    const first = h.buildVersion(own.root);
    assert.deepEqual(await tab.page.evaluate(() => caches.keys()), [`pyrelith-${first}`]);

    // the server gone, a reload still boots the game from the cache
    await own.stop();
    await tab.page.reload();
    await h.waitForGame(tab.page);

    // a new build on the same address: the worker installs it next to the old one, takes over and
    // drops the old cache
    const second = own.newBuild();
    assert.notEqual(second, first);
    await own.restart();
    await tab.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await h.until(async () => {
      const keys = await tab.page.evaluate(() => caches.keys());
      return keys.length === 1 && keys[0] === `pyrelith-${second}`;
    }, 60_000, 'the new build cached and the old one dropped');
    await tab.page.reload();
    await h.waitForGame(tab.page);
    const cached = await tab.page.evaluate(async () => {
      const c = await caches.open((await caches.keys())[0]);
      return (await (await c.match('pyrelith.data')).arrayBuffer()).byteLength;
    });
    assert.equal(cached, fs.statSync(`${own.root}/pyrelith.data`).size, 'the new build is the one kept');
    tab.expectClean();
    await tab.context.close();
  });
});
