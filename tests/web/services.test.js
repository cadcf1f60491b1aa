// The page on the online game services: a pyrelith-server of the host build on 127.0.0.1 (SQLite in
// a folder of its own), scripts/serve-web forwarding /api/* to it so the page and the service share
// one origin. A run the browser played and recorded is submitted, verified by the native verifier
// (the host build's pyrelith replaying it) and ranked, also one the player left and resumed mid-level
// (its pauses are in its input log). Skipped when the host build has no
// pyrelith-server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import * as h from './harness.js';

const serverBinary = process.env.PYRELITH_SERVER || path.join(h.repo, 'build', 'server', 'pyrelith-server');
const hasServer = fs.existsSync(serverBinary);

let store;
let service;
let web;
let root;
let browser;

/** Spawns `command`, resolving with the child and the first stdout line matching `pattern`. */
function started(command, args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    child.stderr.on('data', (d) => { said += d; });
    child.said = () => said;
    child.on('exit', (code) => reject(new Error(`${path.basename(command)} exited with ${code}: ${said}`)));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = pattern.exec(line);
      if (m) {
        child.removeAllListeners('exit');
        resolve({ child, match: m });
      }
    });
  });
}

function stop(child) {
  return new Promise((done) => {
    if (!child || child.exitCode !== null) return done();
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
}

/** The service's API straight from the test (not through the page). */
async function api(method, route, token, body) {
  const headers = { Accept: 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(`${service.url}/api/v1${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: res.status === 204 ? null : await res.json() };
}

before(async () => {
  if (!hasServer) return;
  store = fs.mkdtempSync(path.join(os.tmpdir(), 'pyrelith-services-'));
  const up = await started(serverBinary, ['--db', path.join(store, 'services.sqlite'), '--port', '0',
    '--game', h.hostGame, '--assets', path.join(h.repo, 'build', 'assets')], /^listening (\S+) (\d+)$/);
  service = { child: up.child, url: `http://127.0.0.1:${up.match[2]}` };
  root = h.copyBuild();
  web = await h.serve(root, { log: true, extra: ['--api', service.url] });
  browser = await h.launch();
});

after(async () => {
  await browser?.close();
  await web?.stop();
  await stop(service?.child);
  if (root) fs.rmSync(root, { recursive: true, force: true });
  if (store) fs.rmSync(store, { recursive: true, force: true });
});

test('the page reaches the service on its own origin; nothing else is forwarded', { skip: !hasServer && 'the host build has no pyrelith-server (it needs server/)' }, async () => {
  const info = await fetch(`${web.url}api/v1/info`);
  assert.equal(info.status, 200);
  assert.equal((await info.json()).service, 'pyrelith-server');
  const post = await fetch(`${web.url}index.html`, { method: 'POST', body: '{}' });
  assert.equal(post.status, 405);
});

const paused = (page) => page.evaluate(() => Module.pyrelith.paused());

/** The level's pause menu is up (the clock running): the player taps its resume button. */
async function tapResume(page, touch) {
  await h.until(async () => await paused(page) === 1, 10_000, 'the level\'s pause menu up');
  await page.waitForTimeout(1000);
  assert.equal(await paused(page), 1, 'the pause menu waits for the player');
  await touch.tap(await h.designToPage(page, ...h.at.pauseResume));
  await h.until(async () => await paused(page) === 0, 10_000, 'the level resumed by its resume button');
}

/** The player drags the ship from side to side `times` times while the level runs. */
async function dodge(page, touch, times) {
  for (let i = 0; i < times && await h.scene(page) === 'GameScene'; ++i) {
    const [from, to] = i % 2 ? [400, 140] : [140, 400];
    await touch.drag([await h.designToPage(page, from, 820), await h.designToPage(page, to, 820)]);
    await page.waitForTimeout(400);
  }
}

// Each run by an account of its own. Left mid-level, the page loses the focus, later it is hidden
// and shown again (the player switching apps); each time the pause menu opens and the player
// resumes, then steers: the verifier's replay pauses at the same steps and takes the same taps on
// the menu, so the ship moves at the same moments of the level as in the browser.
const runs = [
  { name: 'played straight through' },
  {
    name: 'left twice mid-level and resumed from the pause menu',
    async leave(page, touch) {
      await page.waitForTimeout(4000);
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      await tapResume(page, touch);
      await dodge(page, touch, 4);
      await h.setHidden(page, true);
      await page.waitForTimeout(1500);
      await h.setHidden(page, false);
      await tapResume(page, touch);
      await dodge(page, touch, 6);
    },
  },
];

for (const [earlier, run] of runs.entries()) {
  test(`a run the browser played on its ticket (${run.name}) is verified by the native verifier and ranked`, { skip: !hasServer && 'the host build has no pyrelith-server (it needs server/)', timeout: 300_000 }, async () => {
    // The player's account, moved to the browser by a link code as from another device.
    const account = await api('POST', '/accounts', null, {});
    assert.equal(account.status, 201);
    const link = await api('POST', '/link-codes', account.body.token, {});
    assert.equal(link.status, 201);

    // The last level without a touch: the shortest run to its results (the service takes a run no
    // sooner after its ticket than the run lasted, so the page plays it in real time).
    const { page, problems, allow } = await h.openPage(browser);
    // the console's line for a refused request names no address: the request's own entry does
    allow(/^Failed to load resource: the server responded with a status of 403/);
    const touch = await h.Touch.of(page);
    const messages = [];
    page.on('console', (m) => messages.push(m.text()));
    // the score the game reached in the browser, as the page submits it
    const claimed = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/v1/runs') claimed.push(JSON.parse(r.postData()).score);
    });
    await page.goto(`${web.url}?services&link=${link.body.code}&level=4&ship=Tank`);
    await h.waitForGame(page);
    await h.waitForScene(page, 'GameScene', 30_000);
    if (run.leave) {
      await run.leave(page, touch);
      assert.equal(await h.scene(page), 'GameScene', 'the level was still running when the player came back');
    }
    await h.waitForScene(page, 'GameOverScene', 180_000);

    let board;
    try {
      await h.until(async () => {
        board = await api('GET', '/leaderboards/level_4?top=10', account.body.token);
        return board.status === 200 && board.body.me !== null;
      }, 120_000, 'the browser\'s run ranked on level 4');
    } catch (e) {
      const api = web.requests.filter((r) => r.path.startsWith('/api/')).map((r) => `${r.method} ${r.path} ${r.status}`);
      const files = await page.evaluate(() => {
        const out = [];
        const walk = (dir) => {
          for (const name of Module.FS.readdir(dir)) {
            if (name === '.' || name === '..') continue;
            const full = `${dir}/${name}`;
            if (Module.FS.isDir(Module.FS.stat(full).mode)) walk(full);
            else out.push(`${full} ${Module.FS.stat(full).size}`);
          }
        };
        try { walk('/data'); } catch (err) { out.push(String(err)); }
        return out;
      });
      messages.push(...files);
      throw new Error(`${e.message}\nthe page's requests:\n  ${api.join('\n  ')}\nits console:\n  ${messages.join('\n  ')}\n${problems.join('\n')}`);
    }
    assert.ok(board.body.me.rank <= earlier + 1, `ranked ${board.body.me.rank} among ${earlier + 1} players`);
    assert.ok(board.body.me.score > 0);
    assert.deepEqual(claimed, [board.body.me.score], 'the service ranks the score the browser reached');
    const me = await api('GET', '/me', account.body.token);
    assert.equal(me.body.runs_accepted, 1);
    assert.equal(me.body.best_scores.find((b) => b.level === 4).score, board.body.me.score);
    // The service refuses explicit unlocks of what runs carry (403): the game's own unlocks meet that.
    assert.deepEqual(problems.filter((p) => !/\/api\/v1\/achievements\//.test(p)), []);
    await page.context().close();
  });
}
