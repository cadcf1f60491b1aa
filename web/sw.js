'use strict';
// The service worker: keeps one build of the game in a cache named after its version, so the game
// plays offline after the first visit. build.js (written next to this file by scripts/stamp-web)
// names the version and lists every file of the build with its SHA-256. The browser compares this script and
// build.js with the server's on each visit: a new build installs a new cache next to the old one
// (the files revalidated against what the page just downloaded, so nothing is fetched twice), takes
// over when it is complete, and then deletes the older caches. A build is never mixed with another:
// the files come from one cache, and a failed install leaves the old one in use.
importScripts('build.js');

const BUILD = self.PYRELITH_BUILD;
const PREFIX = 'pyrelith-';
const CACHE = PREFIX + BUILD.version;
const SCOPE = new URL(self.registration.scope);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A file of this build, its bytes checked against build.js: first revalidated with the server (a
// 304 costs nothing when the page has just loaded the file), then, if what came back is another
// build's, fetched past the browser's cache.
async function fetchChecked(file) {
  for (const mode of ['no-cache', 'reload']) {
    const response = await fetch(new Request(new URL(file, SCOPE), { cache: mode }));
    if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
    const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
    if (digest === BUILD.sha256[file]) return response;
  }
  throw new Error(`${file} is not the file of build ${BUILD.version}`);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const responses = await Promise.all(BUILD.files.map(fetchChecked));
    await Promise.all(BUILD.files.map((f, i) => cache.put(new URL(f, SCOPE), responses[i])));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // the page is one file whatever its options (?seed=…)
    const page = url.pathname === SCOPE.pathname;
    const key = page ? new URL('index.html', SCOPE) : url;
    const hit = await cache.match(key, { ignoreSearch: true });
    return hit || fetch(request);
  })());
});
