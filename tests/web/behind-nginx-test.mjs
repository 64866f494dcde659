// Two okb serve processes behind one nginx (scripts/serve-behind-nginx):
// whole consultations on each bundled base in which every step goes to the
// other server than the step before, with the same answers, step by step,
// as one server alone gives.
//
//   node behind-nginx-test.mjs SCRIPT OKB_BINARY EXAMPLES_FOLDER
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const [script, okb, examples] = process.argv.slice(2);
const names = ['car', 'houseplant', 'computer'];
const files = names.map((n) => join(examples, `${n}.okb`));

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Starts a process and waits for the line on its standard error that names its address.
function start(program, args, pattern) {
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${program} не запустился: ${log}`)), 30000);
    child.stderr.on('data', (d) => {
      log += d;
      const m = pattern.exec(log);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.on('exit', (code) => reject(new Error(`${program} завершился (${code}): ${log}`)));
  });
  return { child, ready, log: () => log };
}

const port = await freePort();
const pair = start(script, ['--port', String(port), '--okb', okb, ...files], /serve-behind-nginx: (http:\/\/127\.0\.0\.1:\d+)\//);
const single = start(okb, ['serve', ...files, '--port', '0'], /(http:\/\/127\.0\.0\.1:\d+)\//);
const front = await pair.ready;
const alone = await single.ready;

async function step(origin, name, body) {
  const r = await fetch(`${origin}/api/${name}/step`, { method: 'POST', body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json' } });
  assert.equal(r.status, 200, await r.clone().text());
  return { json: await r.json(), upstream: r.headers.get('x-okb-upstream') };
}

let steps = 0;
const upstreams = new Set();
for (const name of names) {
  const info = await (await fetch(`${front}/api/${name}`)).json();
  const pattern = ['yes', 'no', 'unknown', 'no', 'yes'].map((k) => info.choices.cf[k]);
  const body = { method: 'cf', answers: [], off: [] };
  let previous = null;
  for (let k = 0; k < 100; ++k) {
    const viaNginx = await step(front, name, body);
    const viaOne = await step(alone, name, body);
    assert.deepEqual(viaNginx.json, viaOne.json, `${name}, шаг ${k}`);
    assert.ok(viaNginx.upstream, 'nginx names the server');
    assert.notEqual(viaNginx.upstream, previous, `${name}, шаг ${k}: тот же сервер, что и на прошлом шаге`);
    previous = viaNginx.upstream;
    upstreams.add(viaNginx.upstream);
    ++steps;
    if (viaNginx.json.finished) break;
    body.answers.push([viaNginx.json.question.number, pattern[k % pattern.length]]);
  }
}
assert.equal(upstreams.size, 2);
console.log(`ok    ${steps} шагов через nginx, попеременно на ${[...upstreams].join(' и ')}, как у одного сервера`);

pair.child.kill('SIGTERM');
single.child.kill('SIGTERM');
await Promise.all([pair, single].map((p) => new Promise((r) => (p.child.exitCode !== null ? r() : p.child.on('exit', r)))));
// Nothing is left listening on the front port.
await assert.rejects(fetch(`${front}/`), 'nginx ended with the script');
process.exit(0);
