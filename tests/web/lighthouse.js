// Lighthouse's audit of the browser build (a benchmark, never a test: it prints figures and asserts
// nothing). The build is served by scripts/serve-web from 127.0.0.1 and audited in Debian's chromium
// with the pinned lighthouse of package-lock.json, its mobile preset by default: a phone's screen,
// a slow 4G link and a 4x slower CPU, simulated.
//
//   node tests/web/lighthouse.js [--runs N] [--desktop] [--query '?renderer=software'] [--json FILE]
//
// Prints, for each run, the four category scores (performance, accessibility, best practices,
// SEO) and the metrics behind the performance score, then the median of each score.
import fs from 'node:fs';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import * as h from './harness.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(arg('--runs', 3));
const desktop = process.argv.includes('--desktop');
const jsonOut = arg('--json', '');
const query = arg('--query', '');

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift',
  'speed-index', 'interactive'];
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const root = h.copyBuild();
const server = await h.serve(root);
const scores = Object.fromEntries(categories.map((c) => [c, []]));
const reports = [];
try {
  for (let i = 0; i < runs; ++i) {
    // a fresh profile each run: a first visit, nothing cached, no service worker yet
    const chrome = await chromeLauncher.launch({
      chromePath: h.chromiumPath(),
      // as root (a CI container) chromium runs only without its sandbox, as playwright runs it
      chromeFlags: ['--headless=new', ...h.chromiumFlags, ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
    });
    try {
      const result = await lighthouse(server.url + query, { port: chrome.port, output: 'json', logLevel: 'error',
        onlyCategories: categories }, desktop ? desktopConfig : undefined);
      const lhr = result.lhr;
      reports.push(lhr);
      const line = categories.map((c) => {
        const score = Math.round((lhr.categories[c]?.score ?? 0) * 100);
        scores[c].push(score);
        return `${c} ${score}`;
      }).join(', ');
      const figures = metrics.map((m) => `${m.replace(/-/g, ' ')} ${lhr.audits[m]?.displayValue ?? '-'}`).join(', ');
      console.log(`run ${i + 1} (${desktop ? 'desktop' : 'mobile'}${query ? ' ' + query : ''}, lighthouse ${lhr.lighthouseVersion}): ${line}`);
      console.log(`  ${figures}`);
      for (const c of categories) {
        const failed = lhr.categories[c].auditRefs
          .filter((r) => r.weight > 0 && (lhr.audits[r.id]?.score ?? 1) < 1)
          .map((r) => r.id);
        if (c !== 'performance' && failed.length) console.log(`  ${c} audits below full marks: ${failed.join(', ')}`);
      }
    } finally {
      await chrome.kill();
    }
  }
  console.log('median: ' + categories.map((c) => `${c} ${median(scores[c])}`).join(', '));
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(reports, null, 1));
} finally {
  await server.stop();
  fs.rmSync(root, { recursive: true, force: true });
}
