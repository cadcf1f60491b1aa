// scripts/serve-web on a folder of its own: each type with its MIME type, gzip for what compresses,
// ETags and 304s, nothing outside the folder, nothing but GET and HEAD. scripts/stamp-web's build
// list and version.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import * as h from './harness.js';

let dir;
let outside;
let server;

/** A raw request (no URL normalisation on our side), resolving to {status, headers, body}. */
function request(pathAndQuery, { method = 'GET', headers = {} } = {}) {
  const url = new URL(server.url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, path: pathAndQuery, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pyrelith-serve-'));
  outside = fs.mkdtempSync(path.join(os.tmpdir(), 'pyrelith-outside-'));
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'not for the browser');
  const files = {
    'index.html': '<!doctype html><title>t</title>' + 'x'.repeat(2000),
    'sw.js': "'use strict';",
    'pyrelith.js': 'var a = 1;'.repeat(500),
    'pyrelith.wasm': Buffer.concat([Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]), Buffer.alloc(4000)]),
    'pyrelith.data': Buffer.alloc(5000, 7),
    'manifest.webmanifest': '{"name": "Pyrelith"}',
    'page.css': 'body { margin: 0 }',
    'icons/icon-192.png': Buffer.from('89504e470d0a1a0a', 'hex'),
  };
  for (const [name, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), body);
  }
  fs.symlinkSync(outside, path.join(dir, 'link'));
  server = await h.serve(dir);
});

after(async () => {
  await server?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(outside, { recursive: true, force: true });
});

test('every file goes out with its MIME type, compressed when it compresses', async () => {
  const cases = [
    ['/', 'text/html; charset=utf-8', true],
    ['/index.html?seed=3', 'text/html; charset=utf-8', true],
    ['/pyrelith.js', 'text/javascript; charset=utf-8', true],
    ['/pyrelith.wasm', 'application/wasm', true],
    ['/pyrelith.data', 'application/octet-stream', true],
    ['/manifest.webmanifest', 'application/manifest+json', true],
    ['/page.css', 'text/css; charset=utf-8', true],
    ['/icons/icon-192.png', 'image/png', false],
  ];
  for (const [url, type, gzipped] of cases) {
    const file = path.join(dir, url === '/' ? 'index.html' : url.split('?')[0]);
    const res = await request(url, { headers: { 'Accept-Encoding': 'gzip, deflate' } });
    assert.equal(res.status, 200, url);
    assert.equal(res.headers['content-type'], type, url);
    assert.equal(res.headers['content-encoding'], gzipped ? 'gzip' : undefined, url);
    assert.equal(res.headers['cache-control'], 'no-cache', url);
    const body = gzipped ? zlib.gunzipSync(res.body) : res.body;
    assert.deepEqual(body, fs.readFileSync(file), url);
    // without Accept-Encoding, the plain bytes
    const plain = await request(url);
    assert.equal(plain.headers['content-encoding'], undefined, url);
    assert.deepEqual(plain.body, fs.readFileSync(file), url);
  }
  const refused = await request('/pyrelith.wasm', { headers: { 'Accept-Encoding': 'gzip;q=0' } });
  assert.equal(refused.headers['content-encoding'], undefined);
});

test('a known version is answered with 304 and no body; a changed file with its new bytes', async () => {
  const first = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'gzip' } });
  const etag = first.headers.etag;
  assert.match(etag, /^"[0-9a-f]{32}-gz"$/);
  const again = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': etag } });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  fs.writeFileSync(path.join(dir, 'pyrelith.js'), 'var b = 2;');
  const changed = await request('/pyrelith.js', { headers: { 'If-None-Match': etag } });
  assert.equal(changed.status, 200);
  assert.equal(changed.body.toString(), 'var b = 2;');
});

test('nothing outside the folder, no listings, only GET and HEAD', async () => {
  for (const url of ['/../secret.txt', '/%2e%2e/secret.txt', '/icons/..%2f..%2fsecret.txt', '/icons%2ficon-192.png',
    '/..%5csecret.txt', '/link/secret.txt', '/nope.js', '/icons/', '/index.html%00.png', '//etc/passwd',
    '/%ff.js']) {
    const res = await request(url);
    assert.equal(res.status, 404, url);
    assert.ok(!res.body.toString().includes('not for the browser'), url);
  }
  const folder = await request('/icons');
  assert.equal(folder.status, 301);
  assert.equal(folder.headers.location, '/icons/');
  for (const method of ['POST', 'PUT', 'DELETE']) {
    assert.equal((await request('/index.html', { method })).status, 405, method);
  }
  const head = await request('/pyrelith.data', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(head.headers['content-length'], '5000');
});

test('stamp-web lists the build and names a version that follows its bytes', () => {
  const stamp = () => {
    execFileSync('/usr/bin/python3', [path.join(h.repo, 'scripts', 'stamp-web'), dir], { stdio: 'ignore' });
    const text = fs.readFileSync(path.join(dir, 'build.js'), 'utf8');
    return JSON.parse(text.slice(text.indexOf('=') + 1).trim().replace(/;$/, ''));
  };
  const first = stamp();
  // a link out of the folder is not followed
  assert.deepEqual(first.files, ['icons/icon-192.png', 'index.html', 'manifest.webmanifest', 'page.css',
    'pyrelith.data', 'pyrelith.js', 'pyrelith.wasm']);
  assert.ok(!first.files.includes('build.js') && !first.files.includes('sw.js'));
  assert.equal(stamp().version, first.version, 'the same build, the same version');
  fs.appendFileSync(path.join(dir, 'pyrelith.data'), Buffer.from([1]));
  assert.notEqual(stamp().version, first.version, 'a changed file, a new version');
});

test('a weak tag names the same version: 304', async () => {
  const first = await request('/page.css', { headers: { 'Accept-Encoding': 'gzip' } });
  for (const tag of [`W/${first.headers.etag}`, `"nope", W/${first.headers.etag}`]) {
    const again = await request('/page.css', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': tag } });
    assert.equal(again.status, 304, tag);
  }
  const other = await request('/page.css', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': 'W/"nope"' } });
  assert.equal(other.status, 200);
});

test('a link as a folder\'s index.html leading out of the folder is refused', async () => {
  fs.mkdirSync(path.join(dir, 'sub'), { recursive: true });
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(dir, 'sub', 'index.html'));
  try {
    for (const url of ['/sub/', '/sub/index.html']) {
      const res = await request(url);
      assert.equal(res.status, 404, url);
      assert.ok(!res.body.toString().includes('not for the browser'), url);
    }
  } finally {
    fs.rmSync(path.join(dir, 'sub'), { recursive: true, force: true });
  }
});

test('brotli from the build\'s FILE.br where the browser takes it, never a stale one', async () => {
  const js = path.join(dir, 'pyrelith.js');
  fs.writeFileSync(js, 'var c = 3;'.repeat(400));
  fs.writeFileSync(js + '.br', zlib.brotliCompressSync(fs.readFileSync(js)));
  const br = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'gzip, deflate, br' } });
  assert.equal(br.headers['content-encoding'], 'br');
  assert.deepEqual(zlib.brotliDecompressSync(br.body), fs.readFileSync(js));
  assert.match(br.headers.etag, /-br"$/);
  const again = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'br', 'If-None-Match': br.headers.etag } });
  assert.equal(again.status, 304);
  const gz = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(gz.headers['content-encoding'], 'gzip');
  const refused = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'br;q=0, gzip' } });
  assert.equal(refused.headers['content-encoding'], 'gzip');
  // the file changed since its .br was written: the .br is not sent
  fs.writeFileSync(js, 'var d = 4;'.repeat(400));
  const stale = await request('/pyrelith.js', { headers: { 'Accept-Encoding': 'br, gzip' } });
  assert.equal(stale.headers['content-encoding'], 'gzip');
  assert.deepEqual(zlib.gunzipSync(stale.body), fs.readFileSync(js));
  fs.rmSync(js + '.br');
});

/** A raw connection; resolves with {socket, closed} once connected, `closed` resolving when the server closes it. */
function connect(url) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve({ socket, closed }));
    let data = '';
    socket.on('data', (d) => { data += d; });
    const closed = new Promise((done) => socket.on('close', () => done(data)));
    socket.on('error', reject);
  });
}

test('idle connections are closed, and no more than the cap are served at once', { timeout: 60_000 }, async () => {
  const own = await h.serve(dir, { extra: ['--idle', '1', '--max-connections', '2'] });
  try {
    // two connections that send nothing hold both places ...
    const idle = [await connect(own.url), await connect(own.url)];
    const started = Date.now();
    // ... so a third one's request waits until the server drops them for being idle
    const third = await connect(own.url);
    third.socket.write('GET /page.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
    const answer = await third.closed;
    assert.match(answer, /^HTTP\/1\.1 200/);
    const waited = Date.now() - started;
    assert.ok(waited >= 800, `the third was served only once a place was free (${waited} ms)`);
    for (const c of idle) assert.equal(await c.closed, '', 'an idle connection is closed without an answer');
  } finally {
    await own.stop();
  }
});
