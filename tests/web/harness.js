// What the browser tests share: Debian's chromium driven by playwright-core, our own server on
// 127.0.0.1 serving a copy of the build, pages that fail the test on any page error, console error
// or failed request, touches sent through DevTools, and the game's test hooks (Module.pyrelith).
import { before, after } from 'node:test';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildWeb = process.env.PYRELITH_WEB_BUILD || path.join(repo, 'build-web', 'web');
export const hostGame = process.env.PYRELITH_HOST_GAME || path.join(repo, 'build', 'src', 'pyrelith');

/** Chromium: PYRELITH_CHROMIUM, else `chromium` on PATH, else Debian's /usr/bin/chromium. */
export function chromiumPath() {
  if (process.env.PYRELITH_CHROMIUM) return process.env.PYRELITH_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* next */ }
  }
  return '/usr/bin/chromium';
}

export const chromiumFlags = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** A fresh browser with a new, empty profile; headless (playwright adds --headless itself). */
export async function launch({ args = [] } = {}) {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: [...chromiumFlags, ...args], timeout: 60_000 });
}

/** A copy of the build to serve (a test may change it without touching build-web). */
export function copyBuild() {
  if (!fs.existsSync(path.join(buildWeb, 'pyrelith.wasm'))) {
    throw new Error(`no browser build in ${buildWeb}: run scripts/build-web first`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pyrelith-web-'));
  fs.cpSync(buildWeb, dir, { recursive: true });
  return dir;
}

/**
 * scripts/serve-web on a free port of 127.0.0.1, serving root; resolves once it listens. With
 * `log`, `requests` collects {path, status, bytes} of every request (bytes: the body sent);
 * `extra` are more of its options (`['--idle', '1']`).
 */
export function serve(root, { log = false, port = 0, extra = [] } = {}) {
  return new Promise((resolve, reject) => {
    const args = [path.join(repo, 'scripts', 'serve-web'), '--port', String(port), '--root', root,
      ...(log ? ['--log'] : []), ...extra];
    const child = spawn('/usr/bin/python3', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    const requests = [];
    readline.createInterface({ input: child.stderr }).on('line', (line) => {
      const m = /^serve-web: \S+ "(\S+) (\S+) [^"]*" (\d+) (\d+|-)$/.exec(line);
      if (m) requests.push({ method: m[1], path: m[2], status: Number(m[3]), bytes: m[4] === '-' ? 0 : Number(m[4]) });
      else stderr += line + '\n';
    });
    child.on('exit', (code) => reject(new Error(`serve-web exited with ${code}: ${stderr}`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const m = /^Pyrelith: (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (!m) return reject(new Error(`serve-web said: ${line}`));
      resolve({
        url: m[1],
        root,
        requests,
        stop: () => new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.removeAllListeners('exit');
          child.once('exit', () => done());
          child.kill('SIGTERM');
        }),
      });
    });
  });
}

/** The server again on a port it had (a page's origin is its port too). */
export function serveOn(root, port) {
  return serve(root, { port });
}

/**
 * What a test file's pages share, as hooks of that file: a copy of the build served on 127.0.0.1
 * and a fresh chromium (`args`: more of its flags), closed and removed after its last test. The
 * object's `browser`, `server`, `root` and `url` are there from the first test on.
 */
export function site({ args = [] } = {}) {
  const shared = { browser: null, server: null, root: null, url: null };
  before(async () => {
    shared.root = copyBuild();
    shared.server = await serve(shared.root);
    shared.url = shared.server.url;
    shared.browser = await launch({ args });
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.stop();
    if (shared.root) fs.rmSync(shared.root, { recursive: true, force: true });
  });
  return shared;
}

/** The version scripts/stamp-web gave the build in `root`. */
export function buildVersion(root) {
  return /"version": "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(root, 'build.js'), 'utf8'))[1];
}

/**
 * For a test that changes, breaks or stops its server: a copy of the build (`prepare(root)` may
 * change it first) served on a port of its own, handed to `use` as {root, server, url, stop(),
 * restart() on the same port, newBuild()}; stopped and removed after, however `use` ends.
 * newBuild() changes a byte of the game's data and stamps the copy again: the server then has
 * another version, whose name it returns.
 */
export async function ownSite(use, prepare = () => {}) {
  const root = copyBuild();
  const own = { root, server: null };
  try {
    prepare(root);
    own.server = await serve(root);
    own.url = own.server.url;
    const port = Number(new URL(own.url).port);
    own.stop = () => own.server.stop();
    own.restart = async () => { own.server = await serveOn(root, port); };
    own.newBuild = () => {
      fs.appendFileSync(path.join(root, 'pyrelith.data'), Buffer.from([0]));
      execFileSync('/usr/bin/python3', [path.join(repo, 'scripts', 'stamp-web'), root], { stdio: 'ignore' });
      return buildVersion(root);
    };
    await use(own);
  } finally {
    await own.server?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

export const phones = {
  small: { width: 360, height: 640, deviceScaleFactor: 2 },
  tall: { width: 390, height: 844, deviceScaleFactor: 3 },
  large: { width: 430, height: 932, deviceScaleFactor: 3 },
};

/**
 * A phone-like page (in the browser's `locale`, when given) whose problems are collected: page
 * errors, console errors, failed requests and HTTP errors. `problems` lists them; `expectClean()` throws with all of them.
 */
export async function openPage(browser, { phone = phones.small, locale, context } = {}) {
  const ctx = context || await browser.newContext({
    viewport: { width: phone.width, height: phone.height },
    deviceScaleFactor: phone.deviceScaleFactor,
    hasTouch: true,
    isMobile: true,
    ...(locale ? { locale } : {}),
  });
  const page = await ctx.newPage();
  const problems = [];
  const allowed = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !allowed.some((re) => re.test(m.text()))) problems.push(`console error: ${m.text()}`);
  });
  // a download cut short by the test's own reload or navigation (the sounds follow the first
  // frame, so one may still be on its way) is not the page's problem
  page.on('requestfailed', (r) => {
    if (r.failure()?.errorText !== 'net::ERR_ABORTED') problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  return {
    page,
    context: ctx,
    problems,
    /** console errors matching re are expected by the test (a damaged file it planted, say) */
    allow(re) { allowed.push(re); },
    expectClean() {
      if (problems.length) throw new Error('the page reported problems:\n  ' + problems.join('\n  '));
    },
  };
}

/**
 * Waits until the game runs: its first frame drawn, or, with the clock held, the game ready for
 * its first step. Returns Module.pyrelith's renderer.
 */
export async function waitForGame(page, timeout = 60_000) {
  await page.waitForFunction(() => window.Module && Module.pyrelith && Module.calledRun
    && (Module.pyrelith.firstFrameAt > 0 || Module.pyrelithStartHeld), null, { timeout, polling: 50 });
  return page.evaluate(() => Module.pyrelith.renderer);
}

/** Polls `check` (async) until it is true; throws `what` after `timeout` ms. */
export async function until(check, timeout, what) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** The widgets' places in the 540 x 960 design area, as the scenes lay them out. */
export const at = {
  privacyAccept: [270, 768],
  menuPlay: [270, 480],
  levelOne: [270, 182],
  shipMachineGun: [270, 204],
  resultsNotNow: [135, 845],
  resultsContinue: [270, 768],
  pauseResume: [270, 288],
};

/** From the main menu into the first level with the machine-gun ship, by taps, the game held. */
export async function tapIntoLevelOne(page, touch) {
  await tapDesign(page, touch, at.menuPlay);
  await stepUntilScene(page, 'LevelSelectionLayer', { limit: 300 });
  await page.evaluate(() => Module.pyrelith.step(60));
  await tapDesign(page, touch, at.levelOne);
  await stepUntilScene(page, 'ShipSelectionLayer', { limit: 300 });
  await page.evaluate(() => Module.pyrelith.step(60));
  await tapDesign(page, touch, at.shipMachineGun);
  await stepUntilScene(page, 'GameScene', { limit: 300 });
}

/** Before the page's scripts: the game's clock held, so that the test steps it (Module.pyrelith.step). */
export function holdClock(page) {
  return page.addInitScript(() => { window.Module = { pyrelithStartHeld: true }; });
}

/** A tap on a point of the design area, then two steps of the held game to take it in. */
export async function tapDesign(page, touch, [x, y]) {
  await touch.tap(await designToPage(page, x, y));
  await page.evaluate(() => Module.pyrelith.step(2));
}

export function scene(page) {
  return page.evaluate(() => Module.pyrelith.scene());
}

/** Steps the held game until its scene is `name` (at most `limit` steps, `chunk` at a time). */
export async function stepUntilScene(page, name, { limit = 6000, chunk = 30 } = {}) {
  for (let done = 0; done < limit; done += chunk) {
    if (await scene(page) === name) return done;
    await page.evaluate((n) => Module.pyrelith.step(n), chunk);
  }
  throw new Error(`scene ${name} not reached in ${limit} steps (at ${await scene(page)})`);
}

/** Waits (the clock running) until the scene is `name`. */
export async function waitForScene(page, name, timeout = 60_000) {
  await page.waitForFunction((n) => Module.pyrelith.scene() === n, name, { timeout, polling: 50 });
}

/** Canvas CSS pixels of a point of the game's design area (540 x 960 points, show-all). */
export async function designToPage(page, x, y) {
  return page.evaluate(([px, py]) => {
    const r = Module.canvas.getBoundingClientRect();
    const scale = Math.min(r.width / 540, r.height / 960);
    const left = r.left + (r.width - 540 * scale) / 2;
    const top = r.top + (r.height - 960 * scale) / 2;
    return { x: left + px * scale, y: top + py * scale };
  }, [x, y]);
}

/** DevTools touches: a tap, and a drag through points (page pixels) with steps between them. */
export class Touch {
  constructor(cdp) { this.cdp = cdp; }
  static async of(page) { return new Touch(await page.context().newCDPSession(page)); }
  async send(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: 0, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
  async tap(p) {
    await this.send('touchStart', [p]);
    await this.send('touchEnd', []);
  }
  /** press at the first point, move through the rest (`steps` moves per leg, `between()` awaited after each) */
  async drag(points, { steps = 8, between } = {}) {
    await this.send('touchStart', [points[0]]);
    for (let i = 1; i < points.length; ++i) {
      const a = points[i - 1];
      const b = points[i];
      for (let s = 1; s <= steps; ++s) {
        await this.send('touchMove', [{ x: a.x + (b.x - a.x) * s / steps, y: a.y + (b.y - a.y) * s / steps }]);
        if (between) await between();
      }
    }
    await this.send('touchEnd', []);
  }
}

/** Hides or shows the page as a phone does when the player switches apps (visibilitychange). */
export async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

/** Runs the host build headless with `args`, writing its last frame to `shot`; returns its stdout. */
export function nativeRun(args, shot) {
  return execFileSync(hostGame, ['--headless', ...args, '--screenshot', shot],
    { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8', maxBuffer: 1 << 24 });
}

/** Decodes an 8-bit, non-interlaced PNG (grey, RGB or RGBA, as our screenshots are) to RGBA. */
export function readPng(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG`);
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = { 0: 1, 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace) throw new Error(`${file}: unsupported PNG layout`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let v = src[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xff;
    }
  }
  const data = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    for (let k = 0; k < 4; ++k) {
      data[4 * p + k] = k === 3 ? (channels === 4 ? rows[p * 4 + 3] : 255) : rows[p * channels + (channels === 1 ? 0 : k)];
    }
  }
  return { width, height, data };
}

/** Writes RGBA rows as a PNG (for looking at a failed comparison). */
export function writePng(file, { width, height, data }) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) raw.set(data.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  fs.writeFileSync(file, Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}
