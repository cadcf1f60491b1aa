// The page around the game, as a player meets it when things go wrong: its lines in the browser's
// language, a download that fails (a plain sentence and a button to try again), storage the browser
// refuses (one line, the game still plays), the browser asked to keep the storage once a level was
// played, the page left after a failed start, a progress file that lost its read bits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import * as h from './harness.js';

const site = h.site();

/** A phone-sized page in `locale`, its problems collected. */
const phonePage = (locale = 'en-US') => h.openPage(site.browser, { locale });

/** The page's table of lines, read as the page reads it. */
function lines() {
  const sandbox = { self: {}, navigator: { languages: [] } };
  vm.runInNewContext(fs.readFileSync(path.join(h.repo, 'web', 'lines.js'), 'utf8'), sandbox);
  return sandbox.self.pyrelithLines;
}

test('every line of the page is there in the six languages of the game', () => {
  const table = lines();
  const games = fs.readdirSync(path.join(h.repo, 'assets', 'strings'))
    .map((f) => (/^strings-([a-z]{2})\.json$/.exec(f) || [null, f === 'strings.json' ? 'en' : null])[1])
    .filter(Boolean).sort();
  assert.deepEqual([...table.languages].sort(), games);
  for (const key of ['loading', 'starting', 'webgl', 'downloadFailed', 'startFailed', 'stopped', 'noWasm', 'retry',
    'storage', 'update', 'restart', 'dismiss', 'loadingLabel', 'turn']) {
    const all = table.all(key);
    for (const code of games) assert.ok(all[code] && all[code].trim(), `${key} in ${code}`);
    // a translation, not the English line again
    for (const code of games.filter((c) => c !== 'en')) assert.notEqual(all[code], all.en, `${key} in ${code}`);
  }
  assert.equal(table.all('storage').en, 'progress cannot be saved in this browser');
  // the page's own option first, then the browser's languages, else English
  assert.equal(table.language('?lang=it&seed=2'), 'it');
  assert.equal(table.language('?lang=%E0'), 'en');
});

test('the loading screen and the WebGL2 notice speak the browser\'s language', { timeout: 120_000 }, async () => {
  const tab = await phonePage('fr-FR');
  await h.holdClock(tab.page);
  // a browser without WebGL2: the game draws in software and says so
  await tab.page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
    };
  });
  await tab.page.goto(site.url);
  assert.equal(await tab.page.evaluate(() => document.documentElement.lang), 'fr');
  assert.equal(await h.waitForGame(tab.page), 'software');
  const notice = await tab.page.textContent('#notice-text');
  assert.equal(notice, lines().all('webgl').fr);
  assert.equal(await tab.page.getAttribute('#notice-close', 'aria-label'), 'Fermer');
  tab.expectClean();
  await tab.context.close();
});

test('a download that fails says so plainly, and "try again" starts the game', { timeout: 120_000 }, async () => {
  const tab = await phonePage('de-DE');
  await tab.page.route('**/pyrelith.data', (route) => route.abort('internetdisconnected'));
  await tab.page.goto(site.url);
  await tab.page.waitForFunction(() => window.pyrelithPage.failed, null, { timeout: 60_000 });
  assert.equal(await tab.page.textContent('#status'), lines().all('downloadFailed').de);
  assert.ok(await tab.page.isVisible('#retry'));
  assert.equal(await tab.page.textContent('#retry'), 'Erneut versuchen');
  assert.match(await tab.page.evaluate(() => window.pyrelithPage.failure), /NetworkError/);
  // the connection is back
  await tab.page.unroute('**/pyrelith.data');
  await tab.page.click('#retry');
  await h.waitForGame(tab.page);
  assert.ok(!(await tab.page.isVisible('#retry')));
  assert.equal(await tab.page.evaluate(() => window.pyrelithPage.failed), null);
  await tab.context.close();
});

test('leaving the page after a failed start throws nothing', { timeout: 120_000 }, async () => {
  for (const file of ['pyrelith.wasm', 'pyrelith.data']) {
    const tab = await phonePage();
    await tab.page.route(`**/${file}`, (route) => route.fulfill({ status: 404, body: 'not found' }));
    const errors = [];
    tab.page.on('pageerror', (e) => errors.push(e.message));
    await tab.page.goto(site.url);
    await tab.page.waitForFunction(() => window.pyrelithPage.failed, null, { timeout: 60_000 });
    assert.ok(await tab.page.isVisible('#retry'), file);
    const before = errors.length;
    await tab.page.evaluate(() => {
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await tab.page.waitForTimeout(300);
    assert.deepEqual(errors.slice(before), [], file);
    await tab.context.close();
  }
});

test('storage the browser refuses: the game plays and one line says progress cannot be saved', { timeout: 120_000 }, async () => {
  for (const [locale, code] of [['en-GB', 'en'], ['pt-BR', 'pt']]) {
    const tab = await phonePage(locale);
    await h.holdClock(tab.page);
    await tab.page.addInitScript(() => {
      // a private window that refuses IndexedDB
      IDBFactory.prototype.open = function () { throw new DOMException('refused', 'SecurityError'); };
    });
    await tab.page.goto(site.url + '?seed=4');
    await h.waitForGame(tab.page);
    await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
    assert.equal(await tab.page.evaluate(() => window.pyrelithPage.storage), 'refused');
    assert.ok(await tab.page.isVisible('#notice'), locale);
    assert.equal(await tab.page.textContent('#notice-text'), lines().all('storage')[code]);
    // saving again changes nothing on the page: still one line
    await tab.page.evaluate(() => Module.pyrelith.sync());
    assert.equal(await tab.page.evaluate(() => window.pyrelithPage.notices.length), 1);
    tab.expectClean();
    await tab.context.close();
  }
  // where storage works, no such line
  const tab = await phonePage();
  await h.holdClock(tab.page);
  await tab.page.goto(site.url + '?seed=4');
  await h.waitForGame(tab.page);
  await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
  assert.equal(await tab.page.evaluate(() => window.pyrelithPage.storage), 'ok');
  assert.ok(!(await tab.page.isVisible('#notice')));
  await tab.context.close();
});

test('once a level was played, the browser is asked once to keep the storage', { timeout: 300_000 }, async () => {
  const tab = await phonePage();
  await h.holdClock(tab.page);
  await tab.page.addInitScript(() => {
    window.persistAsked = 0;
    navigator.storage.persist = () => { window.persistAsked += 1; return Promise.resolve(true); };
  });
  await tab.page.goto(site.url + '?level=0&ship=0&autopilot&seed=3');
  await h.waitForGame(tab.page);
  await h.stepUntilScene(tab.page, 'GameScene', { limit: 900 });
  await tab.page.waitForTimeout(1500);
  assert.equal(await tab.page.evaluate(() => window.persistAsked), 0, 'not while the first level runs');
  await h.stepUntilScene(tab.page, 'GameOverScene', { limit: 40_000, chunk: 300 });
  await tab.page.waitForFunction(() => window.pyrelithPage.persisted !== null, null, { timeout: 10_000 });
  await tab.page.waitForTimeout(1500);
  assert.equal(await tab.page.evaluate(() => window.persistAsked), 1);
  assert.equal(await tab.page.evaluate(() => window.pyrelithPage.persisted), true);
  tab.expectClean();
  await tab.context.close();
});

test('a progress file that lost its read and write bits is read again at the next visit', { timeout: 120_000 }, async () => {
  const tab = await phonePage();
  await h.holdClock(tab.page);
  await tab.page.goto(site.url + '?seed=6');
  await h.waitForGame(tab.page);
  await h.stepUntilScene(tab.page, 'PrivacyScene', { limit: 600 });
  const file = await tab.page.evaluate(() => Module.pyrelith.dataDir + '/localisation.xls');
  const bytes = await tab.page.evaluate((f) => {
    FS.writeFile(Module.pyrelith.dataDir + '/settings.json', '{"privacy": true}');
    const kept = Array.from(FS.readFile(f));
    FS.chmod(f, 0);
    return kept;
  }, file);
  assert.ok(bytes.length > 0, 'the boot wrote the progress');
  await tab.page.evaluate(() => Module.pyrelith.sync());
  await tab.page.reload();
  await h.waitForGame(tab.page);
  await h.stepUntilScene(tab.page, 'MenuLayer', { limit: 600 });
  const after = await tab.page.evaluate((f) => ({
    mode: FS.stat(f).mode & 0o777,
    bytes: Array.from(FS.readFile(f)),
    aside: FS.readdir(Module.pyrelith.dataDir).filter((n) => n.startsWith('localisation.xls.')),
  }), file);
  assert.equal(after.mode & 0o600, 0o600, `mode ${after.mode.toString(8)}`);
  assert.deepEqual(after.bytes, bytes);
  assert.deepEqual(after.aside, []);
  tab.expectClean();
  await tab.context.close();
});
