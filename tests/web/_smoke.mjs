import * as h from './harness.js';
const root = h.copyBuild();
const srv = await h.serve(root, { log: true });
const b = await h.launch();
const p = await h.openPage(b, { phone: h.phones.tall });
p.page.on('console', (m) => console.log('console', m.type(), m.text()));
const t0 = Date.now();
await p.page.goto(srv.url + '?seed=abc');
console.log('renderer', await h.waitForGame(p.page), Date.now() - t0, 'ms');
console.log(await p.page.evaluate(() => ({ ff: Module.pyrelith.firstFrameAt, scene: Module.pyrelith.scene(), steps: Module.pyrelith.steps(), notices: pyrelithPage.notices })));
await p.page.waitForTimeout(1500);
await p.page.screenshot({ path: '/tmp/s1.png' });
await p.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 }).catch((e) => console.log('sw', e.message));
await p.page.waitForTimeout(500);
let sum = 0; for (const r of srv.requests) { sum += r.bytes; console.log(r.method, r.path, r.status, r.bytes); }
console.log('total', sum);
console.log(p.problems);
await b.close(); await srv.stop();
