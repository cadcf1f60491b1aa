// The browser draws what the host build draws: the menu, a game frame and the results, at the same
// seed and step, on both renderers, compared pixel for pixel with `pyrelith --headless
// --screenshot` from build/. Only the boxes of text drawn from the TrueType font are left out
// (the browser rasterises glyphs with its own font library). Both renderers must be exact
// everywhere else: WebGL fills the rows the engine's rasterizer traces, with its arithmetic.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as h from './harness.js';

// [x, y, width, height] in the 540 x 960 design area, around each TrueType text of the picture
const cases = [
  { name: 'menu', args: ['--seed', '21', '--frames', '420'], query: 'seed=21', masks: [[150, 915, 240, 45]] },
  {
    name: 'game', args: ['--seed', '4', '--level', '0', '--ship', '1', '--frames', '900'],
    query: 'seed=4&level=0&ship=1', masks: [],
  },
  {
    name: 'results', args: ['--seed', '8', '--level', '0', '--ship', '2', '--autopilot', '--report'],
    query: 'seed=8&level=0&ship=2&autopilot', masks: [[20, 650, 500, 250]],
  },
];

const site = h.site();
let work;

before(() => { work = fs.mkdtempSync(path.join(os.tmpdir(), 'pyrelith-pixels-')); });
after(() => { if (work) fs.rmSync(work, { recursive: true, force: true }); });

/** The host build's picture and the number of steps it ran, on a data folder past the privacy notice. */
function native(c) {
  const data = fs.mkdtempSync(path.join(work, `${c.name}-data-`));
  fs.writeFileSync(path.join(data, 'settings.json'), '{"privacy": true}');
  const shot = path.join(work, `${c.name}-native.png`);
  const out = h.nativeRun([...c.args, '--data-dir', data], shot);
  const frames = c.args.includes('--frames') ? Number(c.args[c.args.indexOf('--frames') + 1])
    : JSON.parse(out).frames;
  return { picture: h.readPng(shot), frames };
}

/** Pixels outside the masks that differ, and a picture of them for a person to look at. */
function compare(web, nat, masks, file) {
  assert.equal(web.width, nat.width);
  assert.equal(web.height, nat.height);
  const sx = web.width / 540;
  const sy = web.height / 960;
  const masked = (x, y) => masks.some(([mx, my, mw, mh]) => x >= mx * sx && x < (mx + mw) * sx
    && y >= my * sy && y < (my + mh) * sy);
  const diff = new Uint8Array(web.data.length);
  let bad = 0;
  for (let y = 0; y < web.height; ++y) {
    for (let x = 0; x < web.width; ++x) {
      const i = 4 * (y * web.width + x);
      const same = web.data[i] === nat.data[i] && web.data[i + 1] === nat.data[i + 1]
        && web.data[i + 2] === nat.data[i + 2];
      const skip = masked(x, y);
      if (!same && !skip) ++bad;
      diff[i] = same ? nat.data[i] >> 2 : 255;
      diff[i + 1] = same ? nat.data[i + 1] >> 2 : 0;
      diff[i + 2] = skip ? 160 : same ? nat.data[i + 2] >> 2 : 0;
      diff[i + 3] = 255;
    }
  }
  if (bad) h.writePng(file, { width: web.width, height: web.height, data: diff });
  return bad;
}

for (const renderer of ['webgl', 'software']) {
  for (const c of cases) {
    test(`${renderer}: the ${c.name} is drawn as the host build draws it`, { timeout: 300_000 }, async () => {
      const nat = native(c);
      const tab = await h.openPage(site.browser, { phone: { width: 540, height: 960, deviceScaleFactor: 1 } });
      await h.holdClock(tab.page);
      // a first load stores the accepted privacy notice, as the host run's data folder has it
      await tab.page.goto(site.url);
      await h.waitForGame(tab.page);
      await tab.page.evaluate(() => FS.writeFile(Module.pyrelith.dataDir + '/settings.json', '{"privacy": true}'));
      await tab.page.evaluate(() => Module.pyrelith.sync());
      const query = `?${c.query}&renderer=${renderer}`;
      await tab.page.goto(site.url + query);
      assert.equal(await h.waitForGame(tab.page), renderer);
      const web = await tab.page.evaluate(async (frames) => {
        while (Module.pyrelith.steps() < frames) {
          Module.pyrelith.step(Math.min(240, frames - Module.pyrelith.steps()));
          await new Promise((r) => setTimeout(r, 0));
        }
        const p = Module.pyrelith.pixels();
        return { width: p.width, height: p.height, data: Array.from(p.data), steps: Module.pyrelith.steps() };
      }, nat.frames);
      assert.equal(web.steps, nat.frames);
      const file = path.join(h.repo, 'build-web', `pixels-${renderer}-${c.name}-diff.png`);
      const bad = compare({ ...web, data: Uint8Array.from(web.data) }, nat.picture, c.masks, file);
      assert.equal(bad, 0, `${bad} pixels differ outside the text boxes (red in ${file})`);
      tab.expectClean();
      await tab.context.close();
    });
  }
}
