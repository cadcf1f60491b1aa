import * as h from './harness.js';
const root = h.copyBuild();
const srv = await h.serve(root);
const b = await h.launch();
const tab = await h.openPage(b);
await tab.page.addInitScript(() => { window.Module = { pyrelithStartHeld: true }; });
await tab.page.goto(srv.url + '?seed=11');
await h.waitForGame(tab.page);
await tab.page.evaluate(() => Module.pyrelith.step(200));
console.log(await tab.page.evaluate(() => {
  const p = Module.pyrelith.pixels();
  let mx = [0,0,0,0]; for (let i = 0; i < p.data.length; i++) mx[i%4] = Math.max(mx[i%4], p.data[i]);
  const gl = Module.canvas.getContext('webgl2');
  return { w: p.width, h: p.height, mx, err: GLctx.getError(), same: gl === GLctx, attrs: GLctx.getContextAttributes() };
}));
await b.close(); await srv.stop();
