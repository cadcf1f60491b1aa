// Measures the browser build in headless chromium, served by scripts/serve-web from 127.0.0.1
// (a benchmark, never a test: it prints figures and asserts nothing).
//
//   node tests/web/bench.js [--runs N] [--seconds S] [--browser-seconds S2] [--only first|cpu|browser|long]
//                           [--phone WxH@DPR]
//
// The page runs in a phone-sized window, 390 x 844 CSS pixels at 3 device pixels each unless
// --phone says otherwise (the canvas, and so the software renderer's work, follows it).
//
// - download: the bytes the server sent for a first visit, the service worker's caching included,
//   and the wasm, gzipped as the server sends it;
// - first frame: performance.now() at the game's first frame (Module.pyrelith.firstFrameAt, from the
//   start of the navigation), over N fresh profiles (default 5), and again on a return visit;
// - CPU per frame: the autopilot flies the last level (the boss) with the clock held, the page
//   timing each Module.pyrelith.step(1) (one fixed step and its draw) with performance.now() from
//   the game's start (after the boot) to its results;
//   reported for the whole run and for the busiest 10 s (the window of 600 frames with the highest
//   average), for WebGL and for the software renderer;
// - browser CPU per frame: the same fight with the clock running, for S2 seconds (--browser-seconds,
//   default 20) from the boss level's start: the CPU time of every process of the browser (the
//   browser, renderer, GPU and utility processes: the descendants of this node process, read from
//   /proc) divided by the animation frames the page saw, with the frames per second and the default
//   renderer this browser gets;
// - longest frame: S seconds (default 180) of the autopilot flying the levels one after another with
//   the clock running; the longest time between two animation frames and the frames over 50 ms.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';
import path from 'node:path';
import * as h from './harness.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(arg('--runs', 5));
const seconds = Number(arg('--seconds', 180));
const only = arg('--only', '');
const browserSeconds = Number(arg('--browser-seconds', 20));
const lastLevel = 4;

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
const ms = (n) => `${n.toFixed(2)} ms`;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const root = h.copyBuild();
const server = await h.serve(root, { log: true });
const browser = await h.launch();
const [, pw, ph, pd] = /^(\d+)x(\d+)@([\d.]+)$/.exec(arg('--phone', '390x844@3')) || [];
if (!pw) throw new Error('--phone wants WIDTHxHEIGHT@DPR, such as 360x640@2');
const phone = { width: Number(pw), height: Number(ph), deviceScaleFactor: Number(pd) };
console.log(`phone: ${phone.width} x ${phone.height} at ${phone.deviceScaleFactor}`);

async function fresh() {
  return h.openPage(browser, { phone });
}

// The CPU seconds used so far by every live descendant of this process (the browser's whole tree).
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;
function browserCpuSeconds() {
  const parent = new Map();
  const cpu = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    // the command name may hold spaces: the fields follow its closing parenthesis
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(name), Number(fields[1]));
    cpu.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let ticks = 0;
  for (const [pid, used] of cpu) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) { ticks += used; break; }
    }
  }
  return ticks / ticksPerSecond;
}

try {
  if (!only || only === 'first') {
    const wasm = fs.readFileSync(path.join(root, 'pyrelith.wasm'));
    console.log(`wasm: ${kb(wasm.length)}, ${kb(zlib.gzipSync(wasm, { level: 9 }).length)} gzipped`);
    const cold = [];
    const warm = [];
    for (let i = 0; i < runs; ++i) {
      const tab = await fresh();
      server.requests.length = 0;
      await tab.page.goto(server.url);
      await h.waitForGame(tab.page);
      cold.push(await tab.page.evaluate(() => Module.pyrelith.firstFrameAt));
      // the service worker's own caching belongs to the first visit
      await tab.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
      if (i === 0) {
        const sent = server.requests.reduce((sum, r) => sum + r.bytes, 0);
        const byFile = {};
        for (const r of server.requests) byFile[r.path] = (byFile[r.path] || 0) + r.bytes;
        console.log(`first visit: ${kb(sent)} sent in ${server.requests.length} requests`);
        for (const [file, bytes] of Object.entries(byFile).sort((a, b) => b[1] - a[1]).slice(0, 6)) {
          console.log(`  ${file} ${kb(bytes)}`);
        }
      }
      await tab.page.reload();
      await h.waitForGame(tab.page);
      warm.push(await tab.page.evaluate(() => Module.pyrelith.firstFrameAt));
      tab.expectClean();
      await tab.context.close();
    }
    console.log(`first frame, first visit: median ${ms(median(cold))} (${cold.map((v) => v.toFixed(0)).join(', ')})`);
    console.log(`first frame, return visit: median ${ms(median(warm))} (${warm.map((v) => v.toFixed(0)).join(', ')})`);
  }

  if (!only || only === 'cpu') {
    for (const renderer of ['webgl', 'software']) {
      const tab = await fresh();
      await tab.page.addInitScript(() => { window.Module = { pyrelithStartHeld: true }; });
      await tab.page.goto(`${server.url}?autopilot&level=${lastLevel}&ship=1&seed=3&renderer=${renderer}`);
      await h.waitForGame(tab.page);
      const times = await tab.page.evaluate(async () => {
        const out = [];
        // the boot (loading the assets) is not a frame of play
        while (Module.pyrelith.scene() !== 'GameScene') Module.pyrelith.step(10);
        // to the results, or at most 20 minutes of game time
        for (let i = 0; i < 72_000 && Module.pyrelith.scene() !== 'GameOverScene'; ++i) {
          const t0 = performance.now();
          Module.pyrelith.step(1);
          out.push(performance.now() - t0);
          if (i % 600 === 599) await new Promise((r) => setTimeout(r, 0));
        }
        return out;
      });
      const window = 600;
      let best = 0;
      let bestAt = 0;
      let sum = 0;
      for (let i = 0; i < times.length; ++i) {
        sum += times[i];
        if (i >= window) sum -= times[i - window];
        if (i >= window - 1 && sum > best) { best = sum; bestAt = i - window + 1; }
      }
      const all = times.reduce((a, b) => a + b, 0) / times.length;
      const sorted = [...times].sort((a, b) => a - b);
      console.log(`${renderer}: ${times.length} frames, CPU per frame ${ms(all)} average, `
        + `p99 ${ms(sorted[Math.floor(sorted.length * 0.99)])}, max ${ms(sorted[sorted.length - 1])}; busiest 10 s `
        + `(from ${(bestAt / 60).toFixed(0)} s) ${ms(best / window)} average`);
      tab.expectClean();
      await tab.context.close();
    }
  }

  if (!only || only === 'browser') {
    for (const renderer of ['webgl', 'software', 'auto']) {
      const tab = await fresh();
      await tab.page.addInitScript(() => {
        window.animationFrames = 0;
        const tick = () => { ++window.animationFrames; requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
      });
      await tab.page.goto(`${server.url}?autopilot&level=${lastLevel}&ship=1&seed=3&renderer=${renderer}`);
      await h.waitForGame(tab.page);
      await tab.page.waitForFunction(() => Module.pyrelith.scene() === 'GameScene', null, { timeout: 60_000, polling: 100 });
      // the boot's loading is not play; a second to settle
      await tab.page.waitForTimeout(1000);
      const frames0 = await tab.page.evaluate(() => window.animationFrames);
      const cpu0 = browserCpuSeconds();
      const t0 = Date.now();
      await tab.page.waitForTimeout(browserSeconds * 1000);
      const cpu1 = browserCpuSeconds();
      const wall = (Date.now() - t0) / 1000;
      const frames = await tab.page.evaluate(() => window.animationFrames) - frames0;
      const [used, reason, scene] = await tab.page.evaluate(() => [Module.pyrelith.renderer, Module.pyrelith.rendererReason, Module.pyrelith.scene()]);
      console.log(`browser, renderer=${renderer} (${used}, ${reason}): ${(frames / wall).toFixed(1)} frames a second, `
        + `whole browser ${ms((cpu1 - cpu0) * 1000 / frames)} of CPU a frame (${((cpu1 - cpu0) / wall).toFixed(2)} cores) `
        + `over ${wall.toFixed(0)} s${scene === 'GameScene' ? '' : ` (the fight ended: ${scene})`}`);
      tab.expectClean();
      await tab.context.close();
    }
  }

  if (!only || only === 'long') {
    const tab = await fresh();
    await tab.page.addInitScript(() => {
      window.frameGaps = [];
      let last = 0;
      const tick = (t) => {
        if (last) window.frameGaps.push(t - last);
        last = t;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const gaps = [];
    let steps = 0;
    const started = Date.now();
    for (let level = 0; Date.now() - started < seconds * 1000; level = (level + 1) % (lastLevel + 1)) {
      await tab.page.goto(`${server.url}?autopilot&level=${level}&ship=1&seed=${level + 1}`);
      await h.waitForGame(tab.page);
      // skip the frames before the game's first (loading)
      await tab.page.evaluate(() => { window.frameGaps.length = 0; });
      const left = seconds * 1000 - (Date.now() - started);
      await tab.page.waitForFunction(() => Module.pyrelith.scene() === 'GameOverScene', null,
        { timeout: Math.max(1000, left), polling: 500 }).catch(() => {});
      gaps.push(...await tab.page.evaluate(() => window.frameGaps));
      steps += await tab.page.evaluate(() => Module.pyrelith.steps());
    }
    const sorted = [...gaps].sort((a, b) => a - b);
    console.log(`${seconds} s of autopilot: ${gaps.length} frames, ${steps} steps; longest frame `
      + `${ms(sorted[sorted.length - 1])}, p99 ${ms(sorted[Math.floor(sorted.length * 0.99)])}, `
      + `${gaps.filter((g) => g > 50).length} over 50 ms`);
    tab.expectClean();
    await tab.context.close();
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(root, { recursive: true, force: true });
}
